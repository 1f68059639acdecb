// Finding, loading and parsing the settings file.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/settings/readers.hpp"
#include "platform/settings/store.hpp"
#include "platform/sys/read_file.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::settings {

namespace {

// Settings files are a few lines long; this bounds the memory and time a stray file can take.
constexpr std::size_t maxFileSize = std::size_t{1} << 20;

struct Format {
    const char* extension;
    Reader reader;
};

// The order is the search priority within a directory, so moving a row changes which file wins.
// Extensions are written without a dot and in lower case, because parseSettings compares them with
// a lowered extension and an upper-case row would not match.
const Format formats[] = {
    {"json", readJson},
    {"toml", readToml},
    {"yaml", readYaml},
    {"yml", readYaml},
    {"properties", readProperties},
    {"props", readProperties},
    {"prop", readProperties},
    {"hcl", readHcl},
    {"dotenv", readDotenv},
    {"env", readDotenv},
    {"ini", readIni},
};

sys::Result<std::string> loadFile(const std::string& path) {
    sys::FileRead read = sys::readRegularFile(path, maxFileSize);
    if (!read.ok()) return sys::Result<std::string>::failure(read.error);
    return sys::Result<std::string>::success(std::move(read.bytes));
}

std::string extensionOf(std::string_view path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A last dot that comes before the last slash belongs to a directory name: in "/a.d/conf" the
    // dot is at 2 and the slash at 4, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return std::string(path.substr(dot + 1));
}

std::string joinPath(const std::string& dir, const std::string& name) {
    // Only the root keeps its slash after cleanDirectory; without this test "/" would give
    // "//name".
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

const std::vector<std::string>& searchedExtensions() {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> out;
        for (const Format& f : formats) out.emplace_back(f.extension);
        return out;
    }();
    return extensions;
}

sys::Result<std::map<std::string, std::string>> parseSettings(std::string_view extension,
                                                              std::string_view text) {
    using R = sys::Result<std::map<std::string, std::string>>;
    const std::string lower = lowerKey(extension);
    for (const Format& f : formats) {
        if (lower != f.extension) continue;
        // NUL is itself valid UTF-8, so it needs its own test beside validUtf8.
        if (text.find('\0') != std::string_view::npos || !text::validUtf8(text))
            return R::failure("not UTF-8 text");
        return f.reader(text);
    }
    return R::failure("unsupported settings format \"" + std::string(extension) + "\"");
}

std::string cleanDirectory(std::string_view path) {
    std::string full;
    if (path.empty() || path.front() != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) full = cwd;
        full += '/';
    }
    full += path;
    // The parts are views into full, which must therefore stay unchanged until out is built.
    std::vector<std::string_view> parts;
    std::string_view rest = full;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing to take back, so "/../x" becomes "/x". For
            // "/a/./b/../c" the list grows to a, b, drops b, then takes c, giving "/a/c". The work
            // is on text alone; links are not resolved.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (auto part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

void Store::addConfigPath(std::string directory) { configPaths_.push_back(cleanDirectory(directory)); }

sys::Result<std::string> Store::readInConfig() {
    using R = sys::Result<std::string>;
    std::string path;
    std::string extension;
    // A named file replaces the search entirely: if it cannot be read, the directories are not
    // tried.
    if (!configFile_.empty()) {
        path = configFile_;
        extension = extensionOf(path);
    } else {
        if (configName_.empty()) return R::failure("no settings file name");
        // Directories are the outer loop, so an .ini file in the first directory beats a .json
        // file in the second.
        for (const std::string& dir : configPaths_) {
            for (const Format& f : formats) {
                std::string candidate = joinPath(dir, configName_ + "." + f.extension);
                struct stat st {};
                // stat follows links, so a dangling link fails and is passed over while a link to
                // a file counts. A FIFO also matches here, and the refusal is left to loadFile.
                if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                    path = std::move(candidate);
                    extension = f.extension;
                    break;
                }
            }
            // The break above leaves only the extension loop; this one ends the search.
            if (!path.empty()) break;
        }
        if (path.empty()) return R::failure("no settings file found");
    }
    // The match is final. If loading or parsing fails, no later candidate is tried.
    auto text = loadFile(path);
    if (!text) return R::failure(text.error());
    auto values = parseSettings(extension, text.value());
    if (!values) return R::failure(path + ": " + values.error());
    // Reached only after a successful parse, so the earlier failure returns leave the previous
    // file values in place.
    setFileValues(values.value());
    return R::success(path);
}

}  // namespace quillmoor::platform::settings
