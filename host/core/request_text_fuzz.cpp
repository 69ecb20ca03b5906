// libFuzzer target: any bytes as the parts of a request that a web page
// controls (path, query, Range header), through the provider's decoders and
// its answer with no game folder and with a tiny one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/core/byte_range.h"
#include "host/core/game_path.h"
#include "host/core/game_provider.h"
#include "host/core/url_text.h"

namespace {

class NoVideos final : public velk::host::VideoConverter {
public:
    velk::Result<std::vector<std::uint8_t>> convert(const std::filesystem::path&) override {
        return velk::fail("no videos");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk::host;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Three parts separated by the first two NUL bytes: path, query, Range.
    const std::size_t first = text.find('\0');
    const std::size_t second = first == std::string_view::npos ? first : text.find('\0', first + 1);
    const std::string path(text.substr(0, first));
    const std::string query(first == std::string_view::npos ? "" : text.substr(first + 1, second - first - 1));
    const std::string range(second == std::string_view::npos ? "" : text.substr(second + 1));

    (void)decideByteRange(range, size);
    (void)lowerExtensionOfName(path);
    (void)gameFileKind(lowerExtensionOfName(path), path);
    (void)isValidUtf8(percentDecode(path));

    static NoVideos videos;
    static const EmbeddedFileSet frontEnd({});
    static const std::filesystem::path root = [] {
        const auto folder = std::filesystem::temp_directory_path() / "velk-request-fuzz";
        std::filesystem::create_directories(folder / "sfx");
        std::ofstream(folder / "sfx/a.wav", std::ios::binary) << "0123456789";
        return folder;
    }();
    static const GameProvider withRoot(root, frontEnd, videos, nullptr);
    static const GameProvider withoutRoot(std::nullopt, frontEnd, videos, nullptr);
    HttpRequest request{.path = "/" + path, .query = query, .headers = {{"Range", range}}};
    // The exit route would end the process; every other path is fair game.
    if (percentDecode(request.path) == "/api/app/exit") return 0;
    (void)withRoot.handle(request);
    (void)withoutRoot.handle(request);
    request.path = "/api/game/file";
    request.query = "path=sfx/a.wav&" + query;
    (void)withRoot.handle(request);
    return 0;
}
