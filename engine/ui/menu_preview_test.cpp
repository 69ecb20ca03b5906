/*
 * Tests MenuPreview end to end against a Java main menu given as source text. MenuPreview::create
 * loads the source, and enter runs MainMenu.enter, which builds the Gates dialog and its sliding
 * menu. The tests then drive the menu with dispatchMenuAction, tick, primaryVisuals,
 * cleanupVisuals and exit, and check the values they return. Failing sources are made from the
 * same text with `edited`, and the tests check each error message. primaryVisuals needs enter to
 * have run first, and a second enter fails.
 */
#include "engine/ui/menu_preview.h"

#include <gtest/gtest.h>

#include <format>

namespace velk::ui {
namespace {

// A menu in the shape the game's main menu has: MainMenu opens the Gates
// dialog, which builds a sliding menu of five items and answers the
// menu's commands; ColorBank gives the message colour.
constexpr std::string_view kMenu = R"java(package java.game;
import java.render.*;
public class MainMenu
{
	public Gates	window;
	public void enter( GameState prev )
	{
		window = new Gates();
		window.show();
	}
	public void exit( GameState next )
	{
		window.hide();
	}
}
public class Gates extends Dialog
{
	public static final int	CMD_MENU_LEFT = 101;
	public static final int	CMD_MENU_RIGHT = 102;
	public static final int	CMD_MENU_SELECT = 103;
	public Text	version;
	public int	passes = 100;
	public int	shown;
	public Gates()
	{
		super( null, 0 );
	}
	public void show()
	{
		shown = 1;
		version = osd.createText( Config.version, Frontend.smallFont, Text.ALIGN_LEFT, -0.97, 0.95 );
		message = osd.createText( "", Frontend.smallFont, Text.ALIGN_CENTER, 0.0, 0.89 );
		buildSlidingMenu();
	}
	public void hide()
	{
		shown = 0;
	}
	public void buildSlidingMenu()
	{
		slider = osd.createSlidingMenu( 0.0, 0.1, 0.5, SlidingMenu.STYLE_HORIZONTAL, 0, 0, 0 );
		slider.addItem( 0.3, 0.3, 1, frontend:0xC010r, frontend:0xC011r, 10, "Career" );
		slider.addItem( 0.3, 0.3, 1, frontend:0xC012r, frontend:0xC013r, 11, "Race" );
		slider.addItem( 0.3, 0.3, 1, frontend:0xC014r, frontend:0xC015r, 12, "Garage" );
		slider.addItem( 0.3, 0.3, 1, frontend:0xC016r, frontend:0xC017r, 13, "Options" );
		slider.addItem( 0.3, 0.3, 1, frontend:0xC018r, frontend:0xC019r, 14, "Quit" );
		slider.activate( 2 );
		slider.setSpeed( 2.0 );
	}
	public void osdCommand( int cmd )
	{
		if( cmd == CMD_MENU_LEFT )
			slider.execute( Osd.CMD_MENU_LF );
		else
		if( cmd == CMD_MENU_RIGHT )
			slider.execute( Osd.CMD_MENU_RG );
		else
		if( cmd == CMD_MENU_SELECT )
			slider.execute( Osd.CMD_MENU_SEL );
		message.changeText( slider.getLabel() );
		message.setColor( new ColorBank().getColor( slider.getItem() ) );
	}
	public void showPrimaryVisuals()
	{
		center_line.runAnimation( 0.05, 10, 1, "Y" );
		logo.runAnimation( 0.02, 5, -1, "X" );
		slider.teleport( 0.1, 4, 1, "Y" );
	}
	public void cleanup()
	{
		center_line.reverseAnimation( "Y" );
	}
	public void run()
	{
		while( true )
		{
			passes++;
			message.changeText( "pass " + passes );
		}
	}
}
public class ColorBank
{
	public int	base = 0xFF000000;
	public int getColor( int index )
	{
		return base + index * 0x10;
	}
}
)java";

// On failure the create error is reported here and a null pointer comes back, so each caller's
// ASSERT_TRUE(preview) ends the test.
std::unique_ptr<MenuPreview> open(std::string_view source) {
    Result<std::unique_ptr<MenuPreview>> made = MenuPreview::create(source);
    EXPECT_TRUE(made) << made.error().message();
    return made ? std::move(*made) : nullptr;
}

// The source with one piece of text replaced.
std::string edited(std::string_view from, std::string_view to) {
    std::string source(kMenu);
    // Only the first occurrence of `from` is replaced, so each edit must match a unique piece of
    // kMenu.
    const std::size_t at = source.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    source.replace(at, from.size(), to);
    return source;
}

TEST(MenuPreview, FiveItemsAndMovingThroughThem) {
    auto preview = open(kMenu);
    ASSERT_TRUE(preview);
    Result<MenuEntered> entered = preview->enter();
    ASSERT_TRUE(entered) << entered.error().message();
    const SlidingMenu& menu = *entered->menu;
    // These values trace to buildSlidingMenu: createSlidingMenu's second and third arguments give
    // y 0.1 and spacing 0.5, activate(2) gives selected 2, and setSpeed(2.0) gives speed 2.
    ASSERT_EQ(menu.items.size(), 5u);
    EXPECT_EQ(menu.selected, 2);
    EXPECT_EQ(menu.spacing, 0.5);
    EXPECT_FLOAT_EQ(float(menu.y), 0.1f);
    EXPECT_EQ(menu.speed, 2);
    EXPECT_EQ(entered->version, "v2.3.1");
    // The fifth addItem call gives label "Quit" and command 14. Its images frontend:0xC018r and
    // 0xC019r split into the pack "frontend" and the ids of the active and disabled images.
    EXPECT_EQ(menu.items[4].label, "Quit");
    EXPECT_EQ(menu.items[4].command, 14);
    EXPECT_EQ(menu.items[4].active.pack, "frontend");
    EXPECT_EQ(menu.items[4].active.id, 0xC018u);
    EXPECT_EQ(menu.items[4].disabled.id, 0xC019u);

    struct Step {
        const char* action;
        std::int32_t selected;
        std::optional<std::int32_t> command;
    };
    // The selection stops at both ends instead of wrapping. Starting at 2, right goes to 3, then
    // 4, then stays at 4. Select reports item 4's command, 14. Left walks down to 0 and stays
    // there, and select then reports 10.
    const Step steps[] = {{"right", 3, {}}, {"right", 4, {}}, {"right", 4, {}}, {"select", 4, 14},
                          {"left", 3, {}},  {"left", 2, {}},  {"left", 1, {}},  {"left", 0, {}},
                          {"left", 0, {}},  {"select", 0, 10}};
    for (const Step& step : steps) {
        Result<MenuAction> action = preview->dispatchMenuAction(step.action);
        ASSERT_TRUE(action) << action.error().message();
        EXPECT_EQ(action->selected, step.selected) << step.action;
        // A command is expected only for "select". Moving left or right gives an empty optional.
        EXPECT_EQ(action->command, step.command) << step.action;
    }
    Result<MenuMessage> message = preview->tick();
    ASSERT_TRUE(message);
    // passes starts at 100, and one tick gives "pass 101". That only holds if Gates' field
    // initializer ran after its super(null, 0) call.
    EXPECT_EQ(message->text, "pass 101") << "the field initializers ran after super(...)";
    // tick changes only the text. The colour is still the one osdCommand set on the last select,
    // at item 0: 0xFF000000 + 0 * 0x10.
    EXPECT_EQ(message->argb, 0xFF000000u);
    Result<MenuAction> unknown = preview->dispatchMenuAction("up");
    ASSERT_FALSE(unknown);
    // An action name with no mapping fails, and the message names the action.
    EXPECT_EQ(unknown.error().message(), "Java menu action unavailable: up");
    EXPECT_TRUE(preview->exit());
}

TEST(MenuPreview, TheMessageFollowsTheScriptsTextAndColour) {
    auto preview = open(kMenu);
    ASSERT_TRUE(preview && preview->enter());
    ASSERT_TRUE(preview->dispatchMenuAction("right"));
    ASSERT_EQ(preview->menu()->selected, 3);
    Result<MenuMessage> message = preview->tick();
    ASSERT_TRUE(message);
    // After one "right" from item 2, the item is 3, so ColorBank gives 0xFF000000 + 3 * 0x10 =
    // 0xFF000030.
    EXPECT_EQ(message->argb, 0xFF000030u);
    // An endless run loop advances one pass per tick.
    ASSERT_TRUE(preview->tick());
    // Each tick adds one pass, so the third tick after the start shows 100 + 3 = 103.
    EXPECT_EQ(preview->tick()->text, "pass 103");
}

TEST(MenuPreview, MotionsOfThePrimaryVisualsAndTheCleanup) {
    auto preview = open(kMenu);
    ASSERT_TRUE(preview);
    Result<std::vector<MenuMotion>> early = preview->primaryVisuals();
    ASSERT_FALSE(early);
    // Gates.showPrimaryVisuals needs the window that enter makes, so calling it earlier fails.
    EXPECT_EQ(early.error().message(), "MainMenu not entered");
    ASSERT_TRUE(preview->enter());
    Result<std::vector<MenuMotion>> motions = preview->primaryVisuals();
    ASSERT_TRUE(motions) << motions.error().message();
    // The three calls in showPrimaryVisuals are recorded in call order. Each target is named by
    // the field that holds it.
    ASSERT_EQ(motions->size(), 3u);
    const auto describe = [](const MenuMotion& m) {
        // {:g} prints 0.05 and 1 without trailing zeros, so the expected strings match the
        // script's literals.
        return std::format("{} {} {:g} {:g} {:g} {}", m.target, m.operation, m.speed, m.steps, m.direction, m.axis);
    };
    EXPECT_EQ(describe((*motions)[0]), "center_line runAnimation 0.05 10 1 Y");
    EXPECT_EQ(describe((*motions)[1]), "logo runAnimation 0.02 5 -1 X");
    EXPECT_EQ(describe((*motions)[2]), "slider teleport 0.1 4 1 Y");
    Result<std::vector<MenuMotion>> cleanup = preview->cleanupVisuals();
    ASSERT_TRUE(cleanup);
    ASSERT_EQ(cleanup->size(), 1u);
    // reverseAnimation passes only an axis, so speed, steps and direction are all zero.
    EXPECT_EQ(describe(cleanup->front()), "center_line reverseAnimation 0 0 0 Y");
}

TEST(MenuPreview, Failures) {
    struct Case {
        const char* name;
        std::string source;
        std::string message;  // the end of the failure's message
        bool atCreate = false;
    };
    // Cases marked atCreate fail inside create, because a required method cannot be found.
    // Renaming Gates reports the missing Gates.buildSlidingMenu. All other cases load and then
    // fail in enter.
    const Case cases[] = {
        {"no enter", edited("public void enter( GameState prev )", "public void start( GameState prev )"),
         "MainMenu.enter missing", true},
        {"no exit", edited("public void exit( GameState next )", "public void leave( GameState next )"),
         "MainMenu.exit missing", true},
        {"no buildSlidingMenu", edited("public void buildSlidingMenu()", "public void build()"),
         "Gates.buildSlidingMenu missing", true},
        {"no Gates class", edited("public class Gates extends Dialog", "public class Portal extends Dialog"),
         "Gates.buildSlidingMenu missing", true},
        {"no menu built", edited("		buildSlidingMenu();\n", ""), "MainMenu built no valid sliding menu"},
        {"selection outside", edited("slider.activate( 2 );", "slider.activate( 5 );"),
         "MainMenu built no valid sliding menu"},
        {"a field the host does not know", edited("shown = 1;", "shown = GameLogic.lapRecord;"),
         "Missing Java field GameLogic.lapRecord"},
        {"a field it cannot set", edited("shown = 1;", "GameLogic.gameMode = 3;"),
         "Cannot set menu field GameLogic.gameMode"},
        {"an unknown name", edited("shown = 1;", "shown = Garage.SLOTS;"), "Unknown menu Java name Garage"},
        {"an unknown native", edited("shown = 1;", "osd.flash( 3 );"), "Missing menu native Osd.flash"},
        {"an unsupported constructor", edited("shown = 1;", "Object o = new Garage();"),
         "Unsupported menu constructor Garage"},
        {"images that are not resources",
         edited("frontend:0xC010r, frontend:0xC011r", "0, 1"), "Menu item requires image resources"},
        {"an unknown command", edited("slider.activate( 2 );", "slider.execute( 7 );"),
         "Unknown SlidingMenu command 7"},
        {"an empty menu", edited("slider.activate( 2 );", "slider = osd.createSlidingMenu( 0.0, 0.1, 0.5, 0, 0, 0, 0 ); slider.execute( 1 );"),
         "Empty sliding menu"},
        {"an endless enter", edited("window.show();", "window.show(); while( true ) { window.passes++; }"),
         "Java execution budget exceeded"},
    };
    // Errors from enter are matched only by their ending, since the full message may carry a
    // prefix.
    for (const Case& c : cases) {
        Result<std::unique_ptr<MenuPreview>> made = MenuPreview::create(c.source);
        if (c.atCreate) {
            ASSERT_FALSE(made) << c.name;
            // Create errors must match the whole message.
            EXPECT_EQ(made.error().message(), c.message) << c.name;
            continue;
        }
        ASSERT_TRUE(made) << c.name << ": " << made.error().message();
        Result<MenuEntered> entered = (*made)->enter();
        ASSERT_FALSE(entered) << c.name;
        // Examples: activate(5) on five items (valid indices 0 to 4) and a menu never built both
        // give "MainMenu built no valid sliding menu". The endless loop added to enter runs out
        // the execution budget.
        EXPECT_TRUE(entered.error().message().ends_with(c.message)) << c.name << ": " << entered.error().message();
    }
}

TEST(MenuPreview, EnteringTwiceFails) {
    auto preview = open(kMenu);
    ASSERT_TRUE(preview && preview->enter());
    // The first enter above succeeded, so this second one must report the menu as already entered.
    Result<MenuEntered> again = preview->enter();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "MainMenu already entered");
}

TEST(MenuPreview, AMissingMenuConstantMakesTheActionUnavailable) {
    // Without CMD_MENU_RIGHT, "right" fails and names the missing constant. "left" still works, so
    // each action depends only on its own Gates constant.
    auto preview = open(edited("public static final int	CMD_MENU_RIGHT = 102;", ""));
    ASSERT_TRUE(preview && preview->enter());
    Result<MenuAction> right = preview->dispatchMenuAction("right");
    ASSERT_FALSE(right);
    EXPECT_EQ(right.error().message(), "Java menu action unavailable: CMD_MENU_RIGHT");
    EXPECT_TRUE(preview->dispatchMenuAction("left"));
}

}  // namespace
}  // namespace velk::ui
