/*
 * Makes a system account through the shell tools useradd, chpasswd and userdel, naming it after
 * the process id so that test processes running side by side do not collide.
 */
#include "tests/transport/TestSystemUser.h"

#include <unistd.h>

#include <cstdlib>

namespace kiv {

TestSystemUser::TestSystemUser()
    : name_("kivsk" + std::to_string(::getpid())), password_("Pw-" + std::to_string(::getpid())) {
    if (::geteuid() != 0) return;
    const std::string add = "useradd --no-create-home --no-user-group --shell /usr/sbin/nologin " +
                            name_ + " >/dev/null 2>&1";
    added_ = std::system(add.c_str()) == 0;
    const std::string setPassword =
        "echo '" + name_ + ":" + password_ + "' | chpasswd >/dev/null 2>&1";
    // Kept apart from added_: an account whose password failed must still be deleted.
    created_ = added_ && std::system(setPassword.c_str()) == 0;
}

TestSystemUser::~TestSystemUser() {
    if (!added_) return;
    const std::string remove = "userdel " + name_ + " >/dev/null 2>&1";
    [[maybe_unused]] const int ignored = std::system(remove.c_str());
}

}  // namespace kiv
