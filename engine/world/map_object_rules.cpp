/*
 * Classifies map object types from their aliases and render lines. Alias rules lowercase the
 * alias, and the category and building rules also trim it. They match prefixes, fixed name lists
 * or delimited words through skipDigits, startsWithWord and hasWord. objectCategory tries the
 * tree, streetlight, bin and small-prop rules in that order, and the first match wins. The render
 * functions choose which renders a type draws and which show by day or by night; variantIndex
 * takes a seed or hashes a position.
 */
#include "engine/world/map_object_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/base/ascii.h"

namespace velk::world {
namespace {

// Lowercase letters only; every caller lowercases first.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'a' && c <= 'z'; }

// Returns the first non-digit index at or after `at`, or text.size(); the result equals `at` when
// no digit follows.
std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

// `word` at the start of `text`, followed by the end or by one of `after`
// (or, with digitFollows, by a digit).
bool startsWithWord(std::string_view text, std::string_view word, std::string_view after, bool digitFollows = false) {
    // Example: "lamppost" with "lamp" and "_" fails on the next 'p', while "tabla3" passes when
    // digitFollows is set.
    if (!text.starts_with(word)) return false;
    if (text.size() == word.size()) return true;
    const char next = text[word.size()];
    return after.find(next) != std::string_view::npos || (digitFollows && isDigit(next));
}

bool oneOf(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

// fa<digits>[letter][(_| |-)lod[digits]]
bool isNumberedTree(std::string_view text) {
    // Example: "fa3b_lod2" takes fa, digits 3, letter b, separator _, lod and digits 2, reaching
    // the end, so it is true. "fa" fails for lack of digits.
    if (!text.starts_with("fa")) return false;
    std::size_t at = skipDigits(text, 2);
    if (at == 2) return false;
    // The optional letter is taken greedily, so "fa12lod" consumes 'l' as the letter and then
    // fails on "od".
    if (at < text.size() && isLetter(text[at])) ++at;
    if (at == text.size()) return true;
    if (text[at] == '_' || text[at] == ' ' || text[at] == '-') ++at;
    if (text.substr(at, 3) != "lod") return false;
    // Digits after lod are optional: "fa7-lod" passes and "fa12_lodx" does not.
    return skipDigits(text, at + 3) == text.size();
}

bool isTree(std::string_view text) {
    if (isNumberedTree(text)) return true;
    // The word must be followed by the end, '_', space or '-', so "palmhouse" is not a tree.
    for (std::string_view word : {"tree", "tree_obj", "palm"}) {
        if (startsWithWord(text, word, "_ -")) return true;
    }
    return false;
}

bool isStreetlight(std::string_view text) {
    // "lampa_2" fails the "lamp" test on its 'a' but passes "lampa".
    return startsWithWord(text, "lamp", "_") || startsWithWord(text, "lampa", "_") ||
           oneOf(text, {"kislampa", "korbelampa", "villanyoszlop", "highwayoszlop", "pozna"}) ||
           startsWithWord(text, "trafficlamp", "_");
}

bool isBin(std::string_view text) {
    for (std::string_view word : {"kuka", "trash", "bin", "dustbin"}) {
        if (startsWithWord(text, word, "_")) return true;
    }
    return false;
}

bool isSmallProp(std::string_view text) {
    // Only exact names count: "wheel_2" is not a small prop.
    if (oneOf(text, {"pad", "telefon", "tuzcsap", "utlezaro", "boja", "bolya", "hotdogos", "hutotaska", "jegkremes",
                     "napagy", "napagy2", "napernyo", "kontener", "ventillator", "wheel", "viraglada", "bokor",
                     "kaktusz", "sator", "trailer", "balratabla"})) {
        return true;
    }
    // These prefixes may be followed by '_' or a digit, e.g. "tabla3"; "reklamok" fails.
    for (std::string_view word : {"tabla", "lada", "reklam", "vreklam", "korlat"}) {
        if (startsWithWord(text, word, "_", true)) return true;
    }
    return false;
}

// Whether `word` occurs in `text` with a delimiter (or an end) before it and
// an accepted continuation after it.
template <typename AcceptBefore, typename AcceptAfter>
bool hasWord(std::string_view text, std::string_view word, AcceptBefore before, AcceptAfter after) {
    // Searching again from at + 1 tries every occurrence, and one passing occurrence is enough: in
    // "nonstop_stop" the first "stop" follows 'n' but the second follows '_'.
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool startOk = at == 0 || before(text[at - 1]);
        if (startOk && after(text.substr(at + word.size()))) return true;
    }
    return false;
}

bool isSignDelimiter(char c) { return std::string_view(" _\\/.-").find(c) != std::string_view::npos; }

bool signWordEnds(std::string_view rest) {
    // "stopsign" passes because "sign" follows directly; "stopper" fails on 'p'.
    return rest.empty() || isSignDelimiter(rest[0]) || isDigit(rest[0]) || rest.starts_with("sign");
}

bool hasSignWord(std::string_view text, std::string_view word) {
    return hasWord(text, word, isSignDelimiter, signWordEnds);
}

}  // namespace

ObjectCategory objectCategory(std::string_view alias) {
    // The first matching rule in this order decides the category.
    const std::string text = asciiLower(trimAsciiSpace(alias));
    if (isTree(text)) return ObjectCategory::Trees;
    if (isStreetlight(text)) return ObjectCategory::Streetlights;
    if (isBin(text)) return ObjectCategory::Bins;
    if (isSmallProp(text)) return ObjectCategory::SmallProps;
    return ObjectCategory::Other;
}

bool isBuildingAlias(std::string_view alias) {
    const std::string lower = asciiLower(trimAsciiSpace(alias));
    const std::string_view text = lower;
    // krthaz<digits>
    if (text.starts_with("krthaz") && text.size() > 6 && skipDigits(text, 6) == text.size()) return true;
    // <digits>[p<digits>]x<digits>_ at the start
    std::size_t at = skipDigits(text, 0);
    if (at > 0) {
        if (at < text.size() && text[at] == 'p') {
            const std::size_t after = skipDigits(text, at + 1);
            at = after > at + 1 ? after : std::string_view::npos;
        }
        if (at != std::string_view::npos && at < text.size() && text[at] == 'x') {
            const std::size_t after = skipDigits(text, at + 1);
            if (after > at + 1 && after < text.size() && text[after] == '_') return true;
        }
    }
    // hotel_<digits>_egyedi
    if (text.starts_with("hotel_")) {
        const std::size_t end = skipDigits(text, 6);
        // Digits are required and "_egyedi" must end the alias, so "hotel__egyedi" fails.
        if (end > 6 && text.substr(end) == "_egyedi") return true;
    }
    // area_<17|18|39|41|42|167>_egyedi[_]<letter>?
    if (text.starts_with("area_")) {
        const std::size_t end = skipDigits(text, 5);
        const std::string_view number = text.substr(5, end - 5);
        if (oneOf(number, {"17", "18", "39", "41", "42", "167"}) && text.substr(end).starts_with("_egyedi")) {
            // The 7 skips "_egyedi". An optional '_' and then at most one letter may follow:
            // "area_167_egyedi_b" passes and "_bc" fails. An unlisted number falls through to
            // false.
            std::string_view rest = text.substr(end + 7);
            if (rest.starts_with("_")) rest.remove_prefix(1);
            return rest.empty() || (rest.size() == 1 && isLetter(rest[0]));
        }
    }
    return false;
}

std::string_view trafficFixtureName(TrafficFixtureKind kind) {
    switch (kind) {
    case TrafficFixtureKind::Signal: return "signal";
    case TrafficFixtureKind::Stop: return "stop";
    // Yield leaves the switch for the final return, which also catches any value outside the three
    // enumerators.
    case TrafficFixtureKind::Yield: break;
    }
    return "yield";
}

std::optional<TrafficFixtureKind> trafficFixtureKind(std::string_view subtype, std::string_view alias) {
    // The subtype is compared exactly, without trimming or case folding.
    if (subtype == "trlight") return TrafficFixtureKind::Signal;
    const std::string text = asciiLower(alias);
    // Stop is checked first, so an alias naming both stop and yield is Stop.
    if (hasSignWord(text, "stop")) return TrafficFixtureKind::Stop;
    for (std::string_view word : {"yield", "give way", "give_way", "give-way", "giveway"}) {
        if (hasSignWord(text, word)) return TrafficFixtureKind::Yield;
    }
    return std::nullopt;
}

bool aliasNamesNight(std::string_view alias) {
    const std::string text = asciiLower(alias);
    // These delimiters may precede "night"; after it '.' also ends the word, so "night.x" matches
    // and "x.night" does not.
    auto delimiter = [](char c) { return std::string_view("\\/ _-").find(c) != std::string_view::npos; };
    auto ends = [&](std::string_view rest) { return rest.empty() || delimiter(rest[0]) || rest[0] == '.'; };
    return hasWord(text, "night", delimiter, ends);
}

std::vector<std::size_t> selectedRenders(const std::vector<vehicle::RenderConfig>& renders) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < renders.size(); ++i) {
        if (!renders[i].lod) continue;
        if (!best) {
            best = i;
            continue;
        }
        const auto& mine = *renders[i].lod;
        const auto& theirs = *renders[*best].lod;
        // Sums are taken in 64 bits so that two large 32-bit values cannot wrap.
        const std::uint64_t mineSum = std::uint64_t{mine[0]} + mine[1];
        const std::uint64_t theirSum = std::uint64_t{theirs[0]} + theirs[1];
        // The strict comparisons keep the earlier render on a full tie, e.g. two {10,10} pairs
        // select index 0.
        if (mineSum > theirSum || (mineSum == theirSum && mine[1] > theirs[1])) best = i;
    }
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < renders.size(); ++i) {
        // The result keeps the original order: every render without a lod pair, plus the single
        // best one.
        if (!renders[i].lod || i == best) used.push_back(i);
    }
    return used;
}

std::vector<Daypart> renderDayparts(const std::vector<vehicle::RenderConfig>& renders) {
    // Missing flags count as 0.
    auto flags = [](const vehicle::RenderConfig& render) { return render.flags.value_or(0); };
    const bool anyDay = std::any_of(renders.begin(), renders.end(),
                                    [&](const auto& r) { return (flags(r) & 4) && (flags(r) & 64); });
    const bool anyNight = std::any_of(renders.begin(), renders.end(),
                                      [&](const auto& r) { return (flags(r) & 4) && !(flags(r) & 64); });
    std::vector<Daypart> parts(renders.size(), Daypart::Always);
    // Unless both day lamps (4 with 64) and night lamps (4 without 64) exist, every render stays
    // Always.
    if (!anyDay || !anyNight) return parts;
    for (std::size_t i = 0; i < renders.size(); ++i) {
        // Renders without bit 4 stay Always even when dayparts apply.
        if (flags(renders[i]) & 4) parts[i] = (flags(renders[i]) & 64) ? Daypart::Day : Daypart::Night;
    }
    return parts;
}

std::uint32_t variantIndex(std::optional<std::int32_t> seed, const Vec3& position) {
    // Seed 0 is used as given; a negative or missing seed falls through to the position hash.
    if (seed && *seed >= 0) return static_cast<std::uint32_t>(*seed);
    // x + y is rounded to float before z is added, so the order of the additions can change the
    // result.
    const float sum = (static_cast<float>(position[0]) + static_cast<float>(position[1])) + static_cast<float>(position[2]);
    if (!std::isfinite(sum)) return 0;
    // Beyond the 64-bit range the truncation is undefined; the low 31 bits of
    // such a float are zero anyway.
    if (std::fabs(sum) >= 9.2e18f) return 0;
    // Truncation goes toward zero, then the 31-bit mask applies: −10.75 becomes −10, whose
    // two's-complement low bits are 0x7FFFFFF6; 16.25 becomes 16.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(sum) & 0x7FFFFFFF);
}

}  // namespace velk::world
