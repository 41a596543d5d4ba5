/*
 * Holds message templates as compile-time constants; TUDPException fills in a copy, so the
 * templates themselves never change.
 */
#pragma once

#include <string_view>

// User-visible texts of the transport layer. A "%d" stands for the system error code.
namespace kiv::transport_text {

inline constexpr std::string_view kOpenFailed = "初始化套接字发生错误，错误码是%d";
inline constexpr std::string_view kListenThreadFailed = "建立监听线程发生错误!";
inline constexpr std::string_view kCreateEventFailed = "创建套接字事件句柄出错。错误码是%d";
// Raised when fcntl cannot switch the socket to non-blocking mode, before the wake-up eventfd is
// created.
inline constexpr std::string_view kSelectEventFailed = "设置套接字事件句柄出错。错误码是%d";
inline constexpr std::string_view kSendBufferFailed = "设置发送缓冲区错误。错误码是%d";
inline constexpr std::string_view kReceiveBufferFailed = "设置接收缓冲区出错。错误码是%d";
// Has no placeholder, so a code passed along would not show in the message.
inline constexpr std::string_view kInvalidRemoteAddress = "无效的远程主机地址!";
inline constexpr std::string_view kReceiveFailed = "接收数据出错。错误码是%d";
inline constexpr std::string_view kProxySendFailed = "发送数据错误!错误号是%d";
inline constexpr std::string_view kProxyReceiveFailed = "接收数据错误!错误号是%d";
inline constexpr std::string_view kProxyConnectFailed = "无法连接到代理服务器，错误码是%d";
inline constexpr std::string_view kProxyAuthFailed = "代理服务器身份验证失败!错误码是%d";
// Only the first placeholder is replaced: code 7 makes this text end in 7.
inline constexpr std::string_view kProxyNoUdp = "代理服务器不支持UDP!错误码是%d";

}  // namespace kiv::transport_text
