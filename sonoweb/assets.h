// The page's files, embedded at build time: index.html, its script and
// style, and the charting library.
#ifndef SONOWEB_ASSETS_H_
#define SONOWEB_ASSETS_H_

#include <string_view>

namespace sono {

struct Asset {
  const char* path;  // "/app.js"
  const char* content_type;
  std::string_view bytes;
};

// The asset served at `path` ("/" is "/index.html"), or nullptr.
const Asset* FindAsset(std::string_view path);

}  // namespace sono

#endif  // SONOWEB_ASSETS_H_
