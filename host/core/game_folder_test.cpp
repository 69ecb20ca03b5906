/*
 * Tests the game-folder decision with a temporary folder tree and scripted dialogs. The fixture
 * builds one real installation ("Nightcurb", with both sub-folders) and one decoy ("Other", with
 * only system). It then calls decideGameRoot with a fresh argument list, a fixed environment, a
 * saved-choice path inside the temporary folder and an editable default list. The tests check the
 * returned folder, the exact dialog texts, how often the picker opened, and whether the saved file
 * was written.
 */
#include "host/core/game_folder.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "host/core/test_folder.h"

namespace velk::host {
namespace {

namespace fs = std::filesystem;

// Repeats the prompt that pickerLoop appends, so that expected messages can be built in full.
constexpr std::string_view kPrompt =
    "\n\nPress OK to choose the folder where the game is installed (it contains the system and sl folders).";

// Answers the dialogs from a script and records what they were asked.
class ScriptedDialogs final : public GameFolderDialogs {
public:
    // Answers are consumed front first, one per call; when the queue is empty, confirm answers
    // Cancel.
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<fs::path>> pickAnswers;
    // Every confirm text, in order, whether or not it was answered.
    std::vector<std::string> messages;
    // Counts calls to pickFolder, including those answered with nothing.
    int pickerOpened = 0;

    bool confirm(std::string_view text) override {
        messages.emplace_back(text);
        // An empty queue answers Cancel, so a test that supplies no answers ends the loop instead
        // of asking forever.
        if (confirmAnswers.empty()) return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    std::optional<fs::path> pickFolder() override {
        ++pickerOpened;
        // An empty queue acts like a cancelled picker.
        if (pickAnswers.empty()) return std::nullopt;
        auto answer = pickAnswers.front();
        pickAnswers.pop_front();
        return answer;
    }
};

std::string readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& file, std::string_view text) { writeTestFile(file, text); }

class GameFolderDecision : public ::testing::Test {
protected:
    TestFolder temp;
    fs::path installation = temp.path() / "Nightcurb";
    fs::path other = temp.path() / "Other";
    // Lies inside the temporary folder, so the user's real configuration is never read or written.
    fs::path saved = temp.path() / "config/dev.velk.standalone/game-root.txt";
    FixedEnvironment environment;
    ScriptedDialogs dialogs;
    std::vector<fs::path> defaults;

    void SetUp() override {
        fs::create_directories(installation / "system");
        fs::create_directories(installation / "sl");
        fs::create_directories(other / "system");
    }

    // Defaults start empty, so a test reaches the dialogs unless it sets them.
    std::optional<fs::path> decide(std::vector<std::string> arguments) {
        return decideGameRoot(GameFolderSources{std::move(arguments), environment, saved, defaults}, dialogs);
    }
};

TEST_F(GameFolderDecision, InstallationNeedsSystemAndSlFoldersAndLinksCount) {
    EXPECT_TRUE(isNightcurbInstallation(installation));
    EXPECT_FALSE(isNightcurbInstallation(other));
    EXPECT_FALSE(isNightcurbInstallation(temp.path() / "missing"));
    // An empty path must not be joined into "system" relative to the working folder.
    EXPECT_FALSE(isNightcurbInstallation(""));

    const fs::path linked = temp.path() / "Linked";
    fs::create_directories(linked);
    // Links to directories count as sub-folders.
    fs::create_directory_symlink(installation / "system", linked / "system");
    fs::create_directory_symlink(installation / "sl", linked / "sl");
    EXPECT_TRUE(isNightcurbInstallation(linked));

    // A file named "sl" is not a folder.
    const fs::path withFile = temp.path() / "WithFile";
    fs::create_directories(withFile / "system");
    writeText(withFile / "sl", "x");
    EXPECT_FALSE(isNightcurbInstallation(withFile));
}

TEST_F(GameFolderDecision, CommandLineAndEnvironmentAreUsedWithoutAskingOrSaving) {
    environment.set("VELK_GAME_ROOT", other.string());
    // VELK_GAME_ROOT points at the decoy, so each case passing shows that "--game" wins. Only the
    // first "--game" is used.
    const struct {
        std::vector<std::string> arguments;
    } cases[] = {
        {{"--game", installation.string()}},
        {{"--serve", "--game=" + installation.string()}},
        {{"--game", installation.string(), "--game", other.string()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide(c.arguments), installation);
    }
    // Without any "--game" argument the environment is used. Neither path opens a dialog or writes
    // the saved file.
    environment.set("VELK_GAME_ROOT", installation.string());
    EXPECT_EQ(decide({"--port", "8080"}), installation);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(fs::exists(saved));
}

TEST_F(GameFolderDecision, RelativeFolderBecomesAbsolute) {
    const fs::path previous = fs::current_path();
    // The working folder is restored before any ASSERT, so a failure cannot leave later tests in
    // the temporary folder.
    fs::current_path(temp.path());
    const auto root = decide({"--game", "Nightcurb"});
    fs::current_path(previous);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->is_absolute());
    // Compared after canonical because the absolute path may keep a different spelling of the same
    // folder.
    EXPECT_EQ(fs::canonical(*root), fs::canonical(installation));
}

// The saved choice and the default are both valid, which shows they are skipped once a given
// folder fails.
TEST_F(GameFolderDecision, GivenFolderThatFailsGoesStraightToThePicker) {
    // A valid saved folder and default are not tried when a given folder fails.
    writeText(saved, installation.string());
    defaults = {installation};
    const fs::path missing = temp.path() / "missing";
    const fs::path file = temp.path() / "file.txt";
    writeText(file, "x");
    environment.set("VELK_GAME_ROOT", missing.string());
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--game=" + other.string()},
         "The game folder given by --game\n" + other.string() + "\nis not a Nightcurb installation."},
        {{"--game", missing.string()}, "The game folder given by --game\n" + missing.string() + "\ndoes not exist."},
        {{"--game", file.string()}, "The game folder given by --game\n" + file.string() + "\ndoes not exist."},
        {{}, "The game folder given by VELK_GAME_ROOT\n" + missing.string() + "\ndoes not exist."},
    };
    for (const auto& c : cases) {
        dialogs.messages.clear();
        EXPECT_EQ(decide(c.arguments), std::nullopt);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0], c.message + std::string(kPrompt));
    }
    // No confirm answers are queued, so each question is cancelled and the picker never opens.
    EXPECT_EQ(dialogs.pickerOpened, 0);
}

TEST_F(GameFolderDecision, GameAsLastArgumentIgnoresTheEnvironmentAndReadsTheSavedFile) {
    environment.set("VELK_GAME_ROOT", other.string());
    // Leading and trailing white space, including the CRLF and the ideographic space U+3000, is
    // trimmed from the saved text.
    writeText(saved, " \t" + installation.string() + "\r\n\u3000");
    // A trailing "--game" counts as given, so VELK_GAME_ROOT (the decoy) is ignored and the saved
    // folder is used.
    EXPECT_EQ(decide({"--serve", "--game"}), installation);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(GameFolderDecision, UnreadableOrEmptySavedFileCountsAsAbsent) {
    for (const std::string& content :
         {std::string(""), std::string(" \n "), std::string("\xFF") + installation.string()}) {
        writeText(saved, content);
        dialogs.messages.clear();
        EXPECT_EQ(decide({}), std::nullopt);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0], "Nightcurb was not found." + std::string(kPrompt));
    }
}

TEST_F(GameFolderDecision, StaleSavedFolderGivesWayToTheDefaultWithoutRewritingIt) {
    writeText(saved, other.string());
    // The missing default is skipped and the second one is taken.
    defaults = {temp.path() / "missing", installation};
    EXPECT_EQ(decide({}), installation);
    EXPECT_TRUE(dialogs.messages.empty());
    // The stale saved folder is left as written because only the picker saves.
    EXPECT_EQ(readText(saved), other.string());
}

TEST_F(GameFolderDecision, StaleSavedFolderWithoutDefaultIsNamedInTheQuestion) {
    writeText(saved, other.string());
    EXPECT_EQ(decide({}), std::nullopt);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "The previously selected game folder\n" + other.string() +
                                       "\nis no longer a Nightcurb installation." + std::string(kPrompt));
}

TEST_F(GameFolderDecision, PickingTheInstallationOrAFolderDirectlyInsideItIsAcceptedAndSaved) {
    // The two sub-folders are accepted through the one-level-up candidate.
    for (const fs::path& picked : {installation, installation / "system", installation / "sl"}) {
        // The config folder is removed each time, so the check reads a fresh write rather than the
        // previous one.
        fs::remove_all(temp.path() / "config");
        dialogs.confirmAnswers = {true};
        dialogs.pickAnswers = {picked};
        EXPECT_EQ(decide({}), installation) << picked;
        EXPECT_EQ(readText(saved), installation.string()) << picked;
    }
}

TEST_F(GameFolderDecision, PickerLoopAsksAgainUntilAnInstallationOrCancel) {
    // Two levels below the installation, so neither the picked folder nor its parent (system)
    // qualifies.
    const fs::path deep = installation / "system" / "deep";
    fs::create_directories(deep);
    dialogs.confirmAnswers = {true, true, true};
    dialogs.pickAnswers = {deep, other, installation};
    EXPECT_EQ(decide({}), installation);
    // Three messages: the opening question, then one rejection each for deep and for Other.
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[1], deep.string() +
                                       "\nhas no system and sl folders, so it is not a Nightcurb installation.\n\n"
                                       "Choose another folder." +
                                       std::string(kPrompt));
    EXPECT_EQ(dialogs.messages[2], other.string() +
                                       "\nhas no system and sl folders, so it is not a Nightcurb installation.\n\n"
                                       "Choose another folder." +
                                       std::string(kPrompt));
    EXPECT_EQ(readText(saved), installation.string());
}

// The dialog counters carry over between the three parts, so pickerOpened grows from 0 to 1 to 2.
TEST_F(GameFolderDecision, CancellingTheQuestionOrThePickerEndsWithoutAFolder) {
    dialogs.confirmAnswers = {false};
    EXPECT_EQ(decide({}), std::nullopt);
    EXPECT_EQ(dialogs.pickerOpened, 0);

    dialogs.confirmAnswers = {true};
    dialogs.pickAnswers = {std::nullopt};
    EXPECT_EQ(decide({}), std::nullopt);
    EXPECT_EQ(dialogs.pickerOpened, 1);

    // Rejected once, then cancelled at the second question.
    dialogs.confirmAnswers = {true, false};
    dialogs.pickAnswers = {other};
    EXPECT_EQ(decide({}), std::nullopt);
    EXPECT_EQ(dialogs.pickerOpened, 2);
    EXPECT_FALSE(fs::exists(saved));
}

TEST_F(GameFolderDecision, SavingFailureStillUsesThePickedFolder) {
    // The configuration folder cannot be created below a plain file.
    writeText(temp.path() / "blocked", "x");
    // A plain file sits where a folder must be created, so creating the config folder fails.
    saved = temp.path() / "blocked/dev.velk.standalone/game-root.txt";
    dialogs.confirmAnswers = {true};
    dialogs.pickAnswers = {installation};
    EXPECT_EQ(decide({}), installation);
}

TEST(GameFolderLocations, ConfigFolderAndDefaultsFollowTheEnvironment) {
    // An absolute XDG_CONFIG_HOME wins over HOME; a relative one falls back to HOME.
    EXPECT_EQ(configFolder(FixedEnvironment{{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}),
              fs::path("/xdg/dev.velk.standalone"));
    EXPECT_EQ(configFolder(FixedEnvironment{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}),
              fs::path("/home/u/.config/dev.velk.standalone"));
    EXPECT_EQ(configFolder(FixedEnvironment{}), std::nullopt);
    EXPECT_EQ(savedChoiceFile(FixedEnvironment{{"HOME", "/home/u"}}),
              fs::path("/home/u/.config/dev.velk.standalone/game-root.txt"));

    // The Windows path comes first even when HOME is set, followed by the two Linux Steam
    // libraries.
    const std::vector<fs::path> expected{"C:/Program Files (x86)/Steam/steamapps/common/Nightcurb",
                                         "/home/u/.steam/steam/steamapps/common/Nightcurb",
                                         "/home/u/.local/share/Steam/steamapps/common/Nightcurb"};
    EXPECT_EQ(defaultGameFolders(FixedEnvironment{{"HOME", "/home/u"}}), expected);
}

TEST(GameFolderSavedChoice, WritesThePathAsUtf8WithoutLineEnd) {
    TestFolder temp;
    const fs::path file = temp.path() / "a/b/game-root.txt";
    // The byte 0xFF cannot be shown as UTF-8 and is written as U+FFFD.
    writeSavedChoice(file, "/games/N\xFFightcurb");
    EXPECT_EQ(readText(file), "/games/N\uFFFDightcurb");
    // The file is truncated on each write, so the shorter path fully replaces the longer one.
    writeSavedChoice(file, "/g");
    EXPECT_EQ(readText(file), "/g");
    EXPECT_EQ(readSavedChoice(file), fs::path("/g"));
}

}  // namespace
}  // namespace velk::host
