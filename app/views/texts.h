#pragma once

namespace kiv::view_text {

// Menu items of the chat views and the chat input, shown to the user as written.
inline constexpr char kCopy[] = "复制(&C)";
inline constexpr char kSelectAll[] = "全选(&A)";
inline constexpr char kClear[] = "清屏(&L)";
inline constexpr char kCut[] = "剪切(&T)";
inline constexpr char kPaste[] = "粘贴(&P)";
inline constexpr char kDelete[] = "删除(&D)";

// The emoticon picker.
inline constexpr char kPreviousPage[] = "上页";
inline constexpr char kNextPage[] = "下页";
inline constexpr char kClose[] = "关闭";

}  // namespace kiv::view_text
