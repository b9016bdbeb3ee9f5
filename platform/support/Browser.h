// The platform's web browser as the layer and its tools name it: its signature, and the
// type of the bookmark files it opens.
#pragma once

namespace platform {

inline constexpr char kBrowserSignature[] = "application/x-vnd.Be-NPOS";
inline constexpr char kBookmarkType[] = "application/x-vnd.Be-bookmark";

}  // namespace platform
