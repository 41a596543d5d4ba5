#pragma once

#include <string>

namespace kiv {

// A throw-away system account with a password, for a server that checks system users.
// Created only when running as root with useradd and chpasswd at hand; removed again on
// destruction.
class TestSystemUser {
public:
    TestSystemUser();
    ~TestSystemUser();
    TestSystemUser(const TestSystemUser&) = delete;
    TestSystemUser& operator=(const TestSystemUser&) = delete;

    bool created() const { return created_; }
    const std::string& name() const { return name_; }
    const std::string& password() const { return password_; }

private:
    std::string name_;
    std::string password_;
    bool added_ = false;
    bool created_ = false;
};

}  // namespace kiv
