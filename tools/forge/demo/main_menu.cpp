// The demo's MainMenu.java, which the workbench's main menu preview runs on
// its own: MainMenu opens the Gates dialog, whose sliding menu offers five
// entries; a message line under the title follows the chosen entry.
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

// Game sources end their lines with CR LF.
std::string withCrlf(std::string_view text) {
    // Copies the text and puts a carriage return before every line feed, so "a\nb" becomes
    // "a\r\nb". It does not check for a CR that is already there: "\r\n" input would become
    // "\r\r\n". The source below holds only bare line feeds.
    std::string out;
    for (char c : text) {
        // Inserting before the LF, not after, gives CR LF in the right order.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// MainMenu.enter builds the Gates dialog, shows it and starts its animations; exit reverses the
// centre-line and logo animations and then hides the dialog. hide's showMenu = 0 is what ends the
// loop in Gates.run. osdCommand turns the three CMD_MENU_* codes into slider moves and sets
// idleTicks back to zero, so the hint appears only once idleTicks reaches exactly 150 after the
// last command. ColorBank gives amber for an even item index and night for an odd one; item 2
// gives amber.
constexpr std::string_view kMainMenu = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;
import java.render.*;
import java.render.osd.*;

// The front door of the demo: the gates the player drives through into
// every part of the game.
public class MainMenu extends GameState
{
	public Gates	window;

	public void enter( GameState prev )
	{
		window = new Gates();
		window.show();
		window.showPrimaryVisuals();
	}

	public void exit( GameState next )
	{
		window.cleanup();
		window.hide();
	}
}

public class Gates extends Dialog
{
	public static final int	CMD_MENU_LEFT = 1201;
	public static final int	CMD_MENU_RIGHT = 1202;
	public static final int	CMD_MENU_SELECT = 1203;

	public static final int	CMD_CAREER = 1;
	public static final int	CMD_QUICK_RACE = 2;
	public static final int	CMD_GARAGE = 3;
	public static final int	CMD_OPTIONS = 4;
	public static final int	CMD_QUIT = 5;

	public Text	versionText;
	public int	idleTicks;

	public Gates()
	{
		super( null, 0 );
	}

	public void show()
	{
		versionText = osd.createText( Config.version, Frontend.smallFont, Text.ALIGN_LEFT, -0.975, 0.95 );
		message = osd.createText( "", Frontend.mediumFont, Text.ALIGN_CENTER, 0.0, 0.89 );
		center_line = osd.createRectangle( 0.0, 0.0, 2.0, 0.65, 1, frontend:0xC00Fr );
		logo = osd.createRectangle( 0.28, -0.72, 1.2, 0.22, 2, frontend:0xC00Dr );
		sublogo = osd.createRectangle( 0.46, -0.57, 0.33, 0.09, 2, frontend:0xC00Br );
		buildSlidingMenu();
		showMenu = 1;
	}

	public void hide()
	{
		showMenu = 0;
	}

	public void buildSlidingMenu()
	{
		slider = osd.createSlidingMenu( 0.0, 0.05, 0.62, SlidingMenu.STYLE_HORIZONTAL, Osd.MD_HORIZONTAL, 0, 0 );
		slider.addItem( 0.32, 0.32, 3, frontend:0xC020r, frontend:0xC021r, CMD_CAREER, "Career" );
		slider.addItem( 0.32, 0.32, 3, frontend:0xC022r, frontend:0xC023r, CMD_QUICK_RACE, "Quick race" );
		slider.addItem( 0.32, 0.32, 3, frontend:0xC024r, frontend:0xC025r, CMD_GARAGE, "Garage" );
		slider.addItem( 0.32, 0.32, 3, frontend:0xC026r, frontend:0xC027r, CMD_OPTIONS, "Options" );
		slider.addItem( 0.32, 0.32, 3, frontend:0xC028r, frontend:0xC029r, CMD_QUIT, "Quit" );
		slider.activate( 2 );
		slider.setSpeed( 1.0 );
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
		idleTicks = 0;
	}

	public void showPrimaryVisuals()
	{
		center_line.runAnimation( 0.04, 12, 1, "X" );
		logo.runAnimation( 0.03, 10, -1, "Y" );
		sublogo.runAnimation( 0.03, 10, 1, "X" );
	}

	public void cleanup()
	{
		center_line.reverseAnimation( "X" );
		logo.reverseAnimation( "Y" );
	}

	// Runs every tick: after a while without a choice, the message line
	// suggests the entry under the cursor.
	public void run()
	{
		while( showMenu == 1 )
		{
			idleTicks++;
			if( idleTicks == 150 )
			{
				message.changeText( "Press Enter for " + slider.getLabel() );
				message.setColor( new ColorBank().getColor( slider.getItem() ) );
			}
		}
	}
}

public class ColorBank
{
	public int	amber = 0xFFE8A317;
	public int	night = 0xFF8090FF;

	public int getColor( int index )
	{
		if( index % 2 == 0 )
			return amber;
		return night;
	}
}
)java";

}  // namespace

// Forges only MainMenu.java for the preview, with CR LF line ends, under sl/scripts/game/src.
std::vector<ForgedFile> demoMainMenuPreview() {
    return {textFile("sl/scripts/game/src/MainMenu.java", withCrlf(kMainMenu))};
}

}  // namespace velk::forge
