/*
 * Tests the menu exports against a small MainMenu script. Its Gates dialog has a two-item sliding
 * menu with commands 7 and 8, a primary visual that teleports the slider, and a run that shows
 * "idle". One test goes through open, move, select, primary visuals, tick and close; the other
 * checks that any failure closes the preview.
 */
#include "engine/abi/menu_exports.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/abi/exports.h"

namespace {

std::string answer() { return std::string(reinterpret_cast<const char*>(velk_result_data()), velk_result_size()); }

// The slider is built at y 0.2 with spacing 0.5, values that the open answer repeats.
constexpr std::string_view kMenu = R"java(package java.game;
public class MainMenu
{
	public Gates	window;
	public void enter( GameState prev ) { window = new Gates(); window.buildSlidingMenu(); }
	public void exit( GameState next ) {}
}
public class Gates extends Dialog
{
	public static final int	CMD_MENU_LEFT = 1;
	public static final int	CMD_MENU_RIGHT = 2;
	public static final int	CMD_MENU_SELECT = 3;
	public void buildSlidingMenu()
	{
		message = osd.createText( "", 0, 0, 0.0, 0.0 );
		slider = osd.createSlidingMenu( 0.0, 0.2, 0.5, 0, 0, 0, 0 );
		slider.addItem( 0.3, 0.3, 1, frontend:0x10r, frontend:0x11r, 7, "One" );
		slider.addItem( 0.3, 0.3, 1, frontend:0x12r, frontend:0x13r, 8, "Two" );
	}
	public void osdCommand( int cmd ) { slider.execute( cmd ); }
	public void showPrimaryVisuals() { slider.teleport(); }
	public void run() { message.changeText( "idle" ); }
}
)java";

VelkStatus open(std::string_view source) { return velk_menu_open(source.data(), std::uint32_t(source.size())); }
VelkStatus act(std::string_view action) { return velk_menu_action(action.data(), std::uint32_t(action.size())); }

TEST(MenuExports, OpenMoveChooseTickAndClose) {
    ASSERT_EQ(open(kMenu), VELK_OK) << answer();
    EXPECT_NE(answer().find(R"("label":"Two")"), std::string::npos) << answer();
    EXPECT_NE(answer().find(R"("selected":0,"spacing":0.5,"y":0.2)"), std::string::npos) << answer();
    // Moving right from item 0 selects item 1 and issues no command; select then answers that
    // item's command, 8.
    ASSERT_EQ(act("right"), VELK_OK);
    EXPECT_EQ(answer(), R"({"selected":1,"command":null})");
    ASSERT_EQ(act("select"), VELK_OK);
    EXPECT_EQ(answer(), R"({"selected":1,"command":8})");
    ASSERT_EQ(velk_menu_primary(), VELK_OK);
    EXPECT_EQ(answer(), R"([{"target":"slider","operation":"teleport","speed":0,"steps":0,"direction":0,"axis":""}])");
    ASSERT_EQ(velk_menu_tick(), VELK_OK);
    // 4278190080 is 0xFF000000 in the 0xAARRGGBB form: full alpha, all colour channels zero.
    EXPECT_EQ(answer(), R"({"text":"idle","color":4278190080})");
    ASSERT_EQ(velk_menu_close(), VELK_OK);
    ASSERT_EQ(velk_menu_tick(), VELK_FAILED);
    EXPECT_EQ(answer(), "No main menu preview is open");
}

TEST(MenuExports, AFailureStopsThePreview) {
    ASSERT_EQ(open(kMenu), VELK_OK) << answer();
    // An unknown action fails and closes the preview, so the valid action after it finds nothing
    // open.
    ASSERT_EQ(act("sideways"), VELK_FAILED);
    EXPECT_EQ(answer(), "Java menu action unavailable: sideways");
    ASSERT_EQ(act("left"), VELK_FAILED);
    EXPECT_EQ(answer(), "No main menu preview is open");
    // A class without enter fails at create, and nothing is left open.
    ASSERT_EQ(open("package java.game; public class MainMenu { }"), VELK_FAILED);
    EXPECT_EQ(answer(), "MainMenu.enter missing");
}

}  // namespace
