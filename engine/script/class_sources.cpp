#include "engine/script/class_sources.h"

#include <format>

#include "engine/data/game_path.h"
#include "engine/script/tufa/tufa_decompiler.h"
#include "engine/script/tufa/tufa_identity.h"
#include "engine/script/tufa/tufa_reader.h"

namespace velk::script {
namespace {

constexpr std::string_view kGameSources = "sl/scripts/game/src/";
constexpr std::string_view kSystemScripts = "system/scripts/";
constexpr std::string_view kDecompiledString = "system/scripts/lang/decompiled/string.java";

bool isIdentifierChar(char c) {
    // Bytes of 0x80 and above count as identifier characters, so a UTF-8 letter inside a name
    // keeps a whole-word match from ending there.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isIdentifier(std::string_view text) {
    // An empty part or one starting with a digit is no identifier, so "java.game.2d" gets nothing
    // at step 4 of resolve.
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text) {
        if (!isIdentifierChar(c)) return false;
    }
    return true;
}

// Keeps empty parts: "java..x" splits into "java", "", "x", which isIdentifier then rejects. The
// views point into `name`.
std::vector<std::string_view> splitDots(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The car script a normalised path is, as its lower-case class name:
// "cars/{...}/scripts/src/{name}.java" with at least one folder between.
std::optional<std::string> carScriptName(std::string_view path) {
    constexpr std::string_view kFolder = "/scripts/src/";
    if (!path.starts_with("cars/") || !endsWith(path, ".java")) return std::nullopt;
    const std::size_t slash = path.rfind('/');
    // Guards the subtraction below from wrapping, then checks that the last folders are exactly
    // scripts/src. For "cars/a/scripts/src/Foo.java", slash is 18 and the folder starts at 6.
    if (slash < kFolder.size() || path.substr(slash + 1 - kFolder.size(), kFolder.size()) != kFolder) {
        return std::nullopt;
    }
    // So "cars/scripts/src/Foo.java", whose folder starts at 4, is no car script.
    if (slash + 1 - kFolder.size() <= 5) return std::nullopt;  // nothing between "cars/" and the folder
    // Drops ".java" (5 characters): the example gives "Foo", hence "java.game.cars.Foo", in the
    // normalised path's letter case.
    const std::string_view name = path.substr(slash + 1, path.size() - slash - 1 - 5);
    // A file named just ".java" gives an empty name and no car script.
    if (name.empty()) return std::nullopt;
    return "java.game.cars." + std::string(name);
}

// Where `needle` stands as a whole word (not inside a longer identifier) in
// [from, to) of `text`.
std::size_t findWord(std::string_view text, std::string_view needle, std::size_t from = 0,
                     std::size_t to = std::string_view::npos) {
    // Clamping `to` lets npos mean the whole text.
    to = std::min(to, text.size());
    while (from <= to) {
        const std::size_t at = text.find(needle, from);
        // The whole match must fit before `to`; any later hit cannot fit either, so the search
        // ends.
        if (at == std::string_view::npos || at + needle.size() > to) return std::string_view::npos;
        // An edge is checked only where the needle itself begins or ends with an identifier
        // character; for "open(" only the start matters, so "reopen(" is skipped while "(open("
        // matches.
        const bool startsClean = at == 0 || !isIdentifierChar(needle.front()) || !isIdentifierChar(text[at - 1]);
        const std::size_t end = at + needle.size();
        // The end boundary is judged against the whole text, not against `to`.
        const bool endsClean = end == text.size() || !isIdentifierChar(needle.back()) || !isIdentifierChar(text[end]);
        if (startsClean && endsClean) return at;
        // Retries one past a rejected hit, so overlapping occurrences are still seen.
        from = at + 1;
    }
    return std::string_view::npos;
}

bool declaresPackage(std::string_view text, std::string_view package) {
    // Spacing must match exactly: "package java.game;" is found, "package  java.game ;" is not.
    return findWord(text, "package " + std::string(package) + ";") != std::string_view::npos;
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    return at;
}

// The body of the method whose signature is given: from just after its
// opening brace to its closing brace. Literals and comments do not count.
std::optional<std::pair<std::size_t, std::size_t>> methodBody(std::string_view text, std::string_view signature) {
    // Only the first whole-word occurrence of the signature is tried, and the body starts at the
    // first brace after it.
    const std::size_t at = findWord(text, signature);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t open = text.find('{', at + signature.size());
    if (open == std::string_view::npos) return std::nullopt;
    // Depth starts at 0 because the loop begins on the opening brace itself, which takes it to 1.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            // Skips a string or char literal; a backslash skips the character after it, so an
            // escaped quote does not end the literal. Braces inside never count.
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\') ++i;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // An unterminated line comment ends the scan with no body.
            i = text.find('\n', i);
            if (i == std::string_view::npos) break;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string_view::npos) break;
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            // The first index inside the braces and the index of the closing brace, so the text
            // between them is the body.
            return std::pair{open + 1, i};
        }
    }
    return std::nullopt;
}

// Replaces the first whole-word `from` in [begin, end) by `to`; returns the
// change in length.
std::ptrdiff_t replaceFirst(std::string& text, std::string_view from, std::string_view to, std::size_t begin,
                            std::size_t end) {
    const std::size_t at = findWord(text, from, begin, end);
    // A missing word changes nothing and returns 0, so callers may add the result to their range
    // end unconditionally.
    if (at == std::string::npos) return 0;
    text.replace(at, from.size(), to);
    return static_cast<std::ptrdiff_t>(to.size()) - static_cast<std::ptrdiff_t>(from.size());
}

}  // namespace

// ---------------------------------------------------------------- text

std::string decodeSourceText(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    // A UTF-8 byte order mark is skipped.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
    std::string out;
    // Only a reservation: each replacement writes three bytes, so the output can grow longer than
    // the input.
    out.reserve(bytes.size() - i);
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in
        // (which rules out overlong forms, surrogates and values past U+10FFFF).
        std::size_t length = 0;
        // Leads 0x80 to 0xC1 and 0xF5 to 0xFF keep length 0 and become U+FFFD alone. After E0 the
        // next byte must be A0..BF, after ED 80..9F, after F0 90..BF, after F4 80..8F.
        std::uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // A malformed sequence becomes one U+FFFD for its longest valid prefix.
        std::size_t valid = length == 0 ? 0 : 1;
        // Also stops at the end of input, so a truncated sequence counts as malformed.
        while (valid > 0 && valid < length && i + valid < bytes.size()) {
            const std::uint8_t next = bytes[i + valid];
            const std::uint8_t min = valid == 1 ? low : 0x80, max = valid == 1 ? high : 0xBF;
            if (next < min || next > max) break;
            ++valid;
        }
        if (length != 0 && valid == length) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Skips the valid prefix, at least the lead. For bytes E2 82 41, valid reaches 2 and
            // 41 breaks it, so one U+FFFD replaces E2 82 and 'A' follows.
            i += std::max<std::size_t>(valid, 1);
        }
    }
    return out;
}

std::string editDecompiledString(std::string text) {
    // getParams: the first statement's local gets a value.
    if (const auto body = methodBody(text, "getParams(Vector arg0)")) {
        // The edit applies only when the body's first non-blank text is exactly the uninitialised
        // declaration.
        const std::size_t first = skipBlanks(text, body->first);
        constexpr std::string_view kLocal = "String local1;";
        if (first < body->second && std::string_view(text).substr(first, kLocal.size()) == kLocal) {
            text.replace(first, kLocal.size(), "String local1 = \"\";");
        }
    }
    // trim: the local declared right after the scanf() call gets a value.
    if (const auto body = methodBody(text, "trim(int arg0)")) {
        constexpr std::string_view kCall = "Vector local2 = scanf();";
        constexpr std::string_view kLocal = "String local3;";
        constexpr std::string_view kInitialised = "String local3 = \"\";";
        std::size_t end = body->second;
        // Every occurrence of the call inside the body is checked, not only the first.
        for (std::size_t at = text.find(kCall, body->first); at != std::string::npos && at < end;
             at = text.find(kCall, at + kCall.size())) {
            const std::size_t next = skipBlanks(text, at + kCall.size());
            if (next < end && std::string_view(text).substr(next, kLocal.size()) == kLocal) {
                text.replace(next, kLocal.size(), kInitialised);
                // Each edit adds 5 characters, so `end` moves with it and keeps marking the body's
                // closing brace.
                end += kInitialised.size() - kLocal.size();
            }
        }
    }
    // timeToString, up to timeToAlphaString.
    const std::size_t start = text.find("public static String timeToString(float arg0, int arg1)");
    if (start != std::string::npos) {
        std::size_t end = text.find("public static String timeToAlphaString", start);
        if (end == std::string::npos) end = text.size();
        // Each replaceFirst returns its length change, keeping `end` on the same text after the
        // edit.
        end += replaceFirst(text, "String local2;", "String local2 = \"\";", start, end);
        end += replaceFirst(text, "int local3;", "int local3 = 0;", start, end);
        end += replaceFirst(text, "int local4;", "int local4 = 0;", start, end);
        constexpr std::string_view kPlus = "+ arg0";
        constexpr std::string_view kFormatted = "+ Float.toString(arg0, \"%0.3f\")";
        // The search resumes after the inserted text. "+ arg0" must be a whole word, so "+ arg01"
        // is left alone, while "s + arg0" becomes "s + Float.toString(arg0, "%0.3f")".
        for (std::size_t at = findWord(text, kPlus, start, end); at != std::string::npos;
             at = findWord(text, kPlus, at + kFormatted.size(), end)) {
            text.replace(at, kPlus.size(), kFormatted);
            end += kFormatted.size() - kPlus.size();
        }
    }
    return text;
}

// ---------------------------------------------------------------- sources

ClassSources::ClassSources(const GameCatalogue& catalogue) : catalogue_(&catalogue) {
    for (const CatalogueRecord& file : catalogue.files()) {
        // A path that cannot be normalised gives nothing, and the file is skipped.
        const auto path = normalizeGamePath(file.path);
        // Of two records that name the same path, the one the catalogue indexes.
        if (!path || catalogue.get(*path) != &file) continue;
        // The index key is the file name after the last slash, extension included.
        const std::string name = path->substr(path->rfind('/') + 1);
        if (endsWith(name, ".java")) {
            // Several folders may hold the same file name; all are kept in catalogue order.
            javaFiles_[name].push_back(*path);
            // A car script is also listed among the .java files.
            if (auto car = carScriptName(*path)) carScripts_[*car] = *path;
        } else if (endsWith(name, ".class")) {
            classFiles_[name].push_back(*path);
        }
    }
}

const CatalogueRecord* ClassSources::record(std::string_view normalisedPath) const {
    return catalogue_->get(normalisedPath);
}

Result<std::optional<ClassSource>> ClassSources::resolve(std::string_view className) {
    const std::string name(className);
    // 1. A source found before.
    if (const auto cached = classes_.find(name); cached != classes_.end()) return cached->second;
    // Only found sources are cached; a class that no file gives is searched for again on every
    // call.
    const auto remember = [&](ClassSource source) -> std::optional<ClassSource> {
        // insert_or_assign returns the stored copy, which becomes the result.
        return classes_.insert_or_assign(name, std::move(source)).first->second;
    };
    const std::string lower = lowerCaseText(className);

    // 2. A car script.
    if (const auto car = carScripts_.find(lower); car != carScripts_.end()) return remember(TRY(sourceOf(car->second)));

    // 3. A game class beside the game's other sources.
    if (lower.starts_with("java.game.") && lower.find('.', 10) == std::string::npos && lower.size() > 10) {
        const std::string path = std::string(kGameSources) + lower.substr(10) + ".java";
        // When that file is not listed, resolution falls through to the later steps.
        if (record(path)) return remember(TRY(sourceOf(path)));
    }

    // 4. Only "java." followed by at least two identifiers names a class of the folder.
    const std::vector<std::string_view> parts = splitDots(className);
    // Fewer than three parts or another first part gives nothing, not an error.
    if (parts.size() < 3 || parts[0] != "java") return std::nullopt;
    for (std::string_view part : parts) {
        if (!isIdentifier(part)) return std::nullopt;
    }
    const std::string simple = lowerCaseText(parts.back());
    // The package keeps the caller's letter case, because declaresPackage compares it exactly.
    const std::string package(className.substr(0, className.rfind('.')));

    // 5. Beside where the compiled class would be: its source, then a decompiled copy.
    std::string folder(kSystemScripts);
    // The middle parts become folders: "java.render.LoadingScreen" gives "system/scripts/render/"
    // and the class file "system/scripts/render/loadingscreen.class".
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        folder += lowerCaseText(parts[i]);
        folder += '/';
    }
    const std::string compiled = folder + simple + ".class";
    for (std::string_view sub : {"src/", "decompiled/"}) {
        const std::string path = folder + std::string(sub) + simple + ".java";
        if (record(path)) return remember(TRY(sourceOf(path)));
    }

    // 6. A source of that file name anywhere that declares the class's package.
    if (const auto found = javaFiles_.find(simple + ".java"); found != javaFiles_.end()) {
        // Reading a candidate's text may give a pending error; the lookup then fails and must be
        // asked again once that file is provided.
        for (const std::string& path : found->second) {
            const auto text = TRY(textOf(path));
            // The first file in catalogue order that declares the package wins, and the source
            // keeps the catalogue's spelling of the path.
            if (declaresPackage(*text, package)) return remember(ClassSource{record(path)->path, text});
        }
    }

    // 7. A compiled class: the derived path first, then any of that file name.
    std::vector<std::string> candidates;
    // The derived path is tried before any same-named file elsewhere.
    if (record(compiled)) candidates.push_back(compiled);
    if (const auto found = classFiles_.find(simple + ".class"); found != classFiles_.end()) {
        for (const std::string& path : found->second) {
            // Under the game's script folder a file's place spells its class.
            if (path.starts_with(kSystemScripts)) continue;
            candidates.push_back(path);
        }
    }
    for (const std::string& path : candidates) {
        if (auto source = TRY(fromCompiled(path, className))) return source;
    }

    // 8. Nothing gives it.
    return std::nullopt;
}

Result<std::vector<ClassSources::DecompiledSource>> ClassSources::decompileFile(std::string_view path) {
    const auto normalised = normalizeGamePath(path);
    // A path that cannot be normalised, or one the catalogue lacks, fails as a missing asset.
    if (!normalised || !record(*normalised)) return fail(std::format("Asset missing: {}", path));
    const std::vector<std::uint8_t>& bytes = *TRY(bytesOf(*normalised));
    // Error messages name the file as the catalogue spells it.
    const std::string& shown = record(*normalised)->path;
    auto classes = tufa::readTufaFile(bytes);
    if (!classes) return fail(std::format("Cannot decompile {}: {}", shown, classes.error().message()));
    std::vector<DecompiledSource> out;
    for (const tufa::TufaClass& tufa : *classes) {
        // A class without a name is reported and returned under an empty name.
        const std::string name = tufa.name().value_or("");
        auto result = tufa::decompileClass(tufa);
        if (!result) {
            return fail(std::format("TUFA decompilation failed for {} ({}): {}", shown, name, result.error().message()));
        }
        // Any diagnostic fails the whole file, with all diagnostics joined by "; ".
        if (!result->diagnostics.empty()) {
            std::string joined;
            for (const std::string& diagnostic : result->diagnostics) {
                if (!joined.empty()) joined += "; ";
                joined += diagnostic;
            }
            return fail(std::format("TUFA decompilation failed for {} ({}): {}", shown, name, joined));
        }
        out.push_back(DecompiledSource{name, std::make_shared<const std::string>(std::move(result->source))});
    }
    return out;
}

Result<std::optional<ClassSource>> ClassSources::fromCompiled(const std::string& normalisedPath,
                                                              std::string_view className) {
    // Needs the file's bytes; until they are provided, this is a pending error.
    const std::vector<std::uint8_t>& bytes = *TRY(bytesOf(normalisedPath));
    const std::string& path = record(normalisedPath)->path;
    // A cheap look at the first class before decoding the whole file.
    const auto identity = tufa::scanTufaClassName(bytes);
    // A file whose first class is another one is passed over without a full read.
    if (!identity || *identity != className) return std::nullopt;

    auto classes = tufa::readTufaFile(bytes);
    if (!classes) return fail(std::format("Cannot decompile {}: {}", path, classes.error().message()));
    bool holdsWanted = false;
    for (const tufa::TufaClass& tufa : *classes) {
        const auto name = tufa.name();
        // The full read confirms that the class is somewhere in the file.
        if (name && *name == className) holdsWanted = true;
    }
    if (!holdsWanted) return std::nullopt;

    // Every class of the file, or none: a file that cannot be rebuilt whole fails.
    std::vector<std::pair<std::string, ClassSource>> decompiled;
    for (DecompiledSource& source : TRY(decompileFile(normalisedPath))) {
        decompiled.emplace_back(std::move(source.className), ClassSource{path, std::move(source.text)});
    }
    // A class another file gave first keeps that source.
    for (auto& [name, source] : decompiled) classes_.try_emplace(name, std::move(source));
    // By now the wanted class is cached, from this file or an earlier one.
    return classes_.at(std::string(className));
}

Result<std::shared_ptr<const std::string>> ClassSources::read(std::string_view path) {
    const std::string normalised = TRY(normalizeGamePath(path));
    if (!record(normalised)) return fail("Asset missing: " + std::string(path));
    return textOf(normalised);
}

Result<ClassSource> ClassSources::sourceOf(const std::string& normalisedPath) {
    auto text = TRY(textOf(normalisedPath));
    return ClassSource{record(normalisedPath)->path, std::move(text)};
}

Result<std::shared_ptr<const std::string>> ClassSources::textOf(const std::string& normalisedPath) {
    // A decoded text is reused; a slot holding only bytes or an error goes on to bytesOf.
    if (const auto slot = files_.find(normalisedPath); slot != files_.end() && slot->second.text) {
        return slot->second.text;
    }
    const std::vector<std::uint8_t>& bytes = *TRY(bytesOf(normalisedPath));
    std::string text = decodeSourceText(bytes);
    // Only that one path gets the edits.
    if (normalisedPath == kDecompiledString) text = editDecompiledString(std::move(text));
    FileSlot& slot = files_[normalisedPath];
    slot.text = std::make_shared<const std::string>(std::move(text));
    slot.bytes.reset();  // the text is what is kept
    return slot.text;
}

Result<const std::vector<std::uint8_t>*> ClassSources::bytesOf(const std::string& normalisedPath) {
    const CatalogueRecord* file = record(normalisedPath);
    // Checks in order: an unlisted path, a recorded read failure, provided bytes, then pending.
    if (!file) return fail("Asset missing: " + normalisedPath);
    if (const auto slot = files_.find(normalisedPath); slot != files_.end()) {
        if (slot->second.error) return fail(*slot->second.error);
        // The pointer is into the slot, whose bytes textOf resets after decoding.
        if (slot->second.bytes) return &*slot->second.bytes;
    }
    // The pending error carries the catalogue's spelling, which provideFile accepts after
    // normalising it.
    return pending(file->path, "Script file not read yet: " + file->path);
}

void ClassSources::provideFile(std::string_view path, std::vector<std::uint8_t> bytes) {
    const auto normalised = normalizeGamePath(path);
    // A path that cannot be normalised is ignored.
    if (!normalised) return;
    FileSlot& slot = files_[*normalised];
    if (slot.text) return;  // decoded already
    slot.bytes = std::move(bytes);
    // Clears an earlier failure, so a read that succeeds on retry replaces it.
    slot.error.reset();
}

void ClassSources::failFile(std::string_view path, std::string message) {
    const auto normalised = normalizeGamePath(path);
    if (!normalised) return;
    FileSlot& slot = files_[*normalised];
    // Text already decoded is kept, so textOf still serves it after a later failure.
    slot.bytes.reset();
    slot.error = std::move(message);
}

}  // namespace velk::script
