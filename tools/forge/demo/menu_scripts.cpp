// The demo game's main menu, built by Init with the demo's UI framework
// (osd_framework.cpp): a title in two fonts, image buttons from frontend.rpk,
// an options dialog with a slider and a text field, a mouse pointer image,
// the menu video behind it all, and Escape to come back to the menu.
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

// The constructor builds viewport 1, the title, three buttons with commands 1 to 3, the options
// dialog and the video, logging whether the video opened. It then creates MenuKeys and MenuPointer
// and stores itself in shown before showing its Osd. options is created before keys, so typed can
// reach options.name from the first frame. osdCommand logs every click by label, but only Options
// acts, hiding the main Osd and showing the dialog. typed forwards a key only while
// options.osd.cam is non-null and the name field is the active gadget.
constexpr std::string_view kFrontMenu = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;
import java.render.*;
import java.render.osd.*;
import java.io.*;

// The main menu: what its buttons do is written to the console.
public class FrontMenu extends Handler
{
	public static final int	CMD_RACE = 1;
	public static final int	CMD_OPTIONS = 2;
	public static final int	CMD_GARAGE = 3;

	// The menu on screen: the menu lives as long as the game, not as long as
	// the start-up that made it.
	public static FrontMenu	shown;

	public Viewport	vp;
	public Osd	osd;
	public OptionsDialog	options;
	public GfxEngine	gfx;
	public MenuKeys	keys;
	public MenuPointer	pointer;

	public FrontMenu( GameRef world )
	{
		ResourceRef titleFont = new ResourceRef();
		titleFont.set( frontend:0x0022r );
		ResourceRef subtitleFont = new ResourceRef();
		subtitleFont.set( frontend:0x0139r );
		ResourceRef buttonFont = new ResourceRef();
		buttonFont.set( frontend:0x0025r );

		vp = new Viewport();
		vp.create( 1, 0.0, 0.0, 1.0, 1.0 );
		vp.activate( 1 );
		osd = new Osd( vp, this );
		osd.addRectangle( image( frontend:0x0002r ), 0.0, -0.62, 0.5, 0.25, 1.0 );
		osd.addText( titleFont, "NIGHTCURB", 0.0, -0.42, Text.ALIGN_CENTER, 0xFFFFFFFF );
		osd.addText( subtitleFont, "a VELK demo evening in Harbor", 0.0, -0.22, Text.ALIGN_CENTER, 0xC0E8A317 );

		new Button( osd, CMD_RACE, "Race", image( frontend:0x0003r ), buttonFont, 0.0, 0.05, 0.5, 0.16 );
		new Button( osd, CMD_OPTIONS, "Options", image( frontend:0x0004r ), buttonFont, 0.0, 0.3, 0.5, 0.16 );
		new Button( osd, CMD_GARAGE, "Garage", image( frontend:0x0007r ), buttonFont, 0.0, 0.55, 0.5, 0.16 );

		options = new OptionsDialog( this, titleFont, buttonFont );

		gfx = new GfxEngine();
		if( gfx.openVideo( "data/Fmv/background_motion.avi", 1, 0 ) == 0 )
			System.log( "menu: video playing" );
		else
			System.log( "menu: no video" );

		keys = new MenuKeys( world, this );
		pointer = new MenuPointer( world );
		shown = this;
		osd.show();
		System.log( "menu: shown" );
	}

	public static ResourceRef image( int id )
	{
		ResourceRef r = new ResourceRef();
		r.set( id );
		return r;
	}

	public void osdCommand( Gadget gadget )
	{
		System.log( "menu: " + gadget.label.txt.text + " clicked" );
		if( gadget.cmd == CMD_OPTIONS )
		{
			osd.hide();
			options.show();
		}
	}

	// A typed key (character << 16 | key code) for the options' text field
	// while it is being edited.
	public void typed( int key )
	{
		if( options.osd.cam != null && options.osd.actGadget == options.name )
			options.name.type( key );
	}

	// Back from anywhere to the main menu.
	public void backToMenu()
	{
		options.close();
		osd.show();
		System.log( "menu: back to the main menu" );
	}
}
)java";

// The dialog passes 2 as its first super argument; FrontMenu's own viewport is created as 1. The
// text field starts as "Rook". osdCommand logs the slider value with two decimals or the typed
// name. Back calls the menu's backToMenu, which closes this dialog and shows the main Osd again.
constexpr std::string_view kOptionsDialog = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;
import java.render.*;
import java.render.osd.*;
import java.render.osd.dialog.*;

// The options screen: the music volume, the driver's name and the way back.
public class OptionsDialog extends Dialog
{
	public static final int	CMD_VOLUME = 10;
	public static final int	CMD_NAME = 11;
	public static final int	CMD_BACK = 12;

	public FrontMenu	menu;
	public Slider	volume;
	public StringInput	name;

	public OptionsDialog( FrontMenu menu, ResourceRef titleFont, ResourceRef font )
	{
		super( 2, 0.1, 0.1, 0.8, 0.8, titleFont, "Options" );
		this.menu = menu;
		volume = new Slider( osd, CMD_VOLUME, "Volume", font, -0.4, 0.4, -0.3, 0.0, 1.0, 0.5 );
		name = new StringInput( osd, CMD_NAME, "Driver", font, "Rook", 0.0, 0.1, 0.8 );
		new Button( osd, CMD_BACK, "Back", FrontMenu.image( frontend:0x0005r ), font, 0.0, 0.6, 0.4, 0.16 );
	}

	public void osdCommand( Gadget gadget )
	{
		if( gadget.cmd == CMD_VOLUME )
			System.log( "options: volume " + Float.toString( volume.value, "%.2f" ) );
		else if( gadget.cmd == CMD_NAME )
			System.log( "options: driver " + name.inputString );
		else if( gadget.cmd == CMD_BACK )
			menu.backToMenu();
	}
}
)java";

// The constructor sets the hotkey event mask and creates an Escape hotkey delivered to this object
// on press. It also registers callback 28 so that animate runs. handleEvent compares the event
// object with escape by identity, so only that hotkey returns to the menu. animate keeps calling
// lastKey and forwarding keys until it returns 0, so several keys typed in one frame all reach
// typed, in order.
constexpr std::string_view kMenuKeys = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;
import java.io.*;

// The menu's keyboard: the Escape hotkey goes back to the main menu, and
// typed keys go to the text field being edited, every frame.
public class MenuKeys extends GameType
{
	public static final int	EVENT_HOTKEY = 0x100000;
	public static final int	CALLBACK_ANIMATE = 28;

	public FrontMenu	menu;
	public Hotkey	escape;

	public MenuKeys( GameRef world, FrontMenu menu )
	{
		this.menu = menu;
		createNativeInstance( world, 0, null, "menu keys" );
		setEventMask( EVENT_HOTKEY );
		escape = new Hotkey( "escape" );
		Input.createHotkey( Input.KEY_ESCAPE, Input.HOTKEY_KEYBOARD, escape, this, null, Input.HOTKEY_PRESS );
		registerCallback( CALLBACK_ANIMATE );
	}

	public void handleEvent( GameRef source, int type, Object hotkey )
	{
		if( hotkey == escape )
			menu.backToMenu();
	}

	public void animate()
	{
		int key = Input.lastKey();
		while( key != 0 )
		{
			menu.typed( key );
			key = Input.lastKey();
		}
	}
}
)java";

// The constructor scales a duplicate of quad 0x0100 to 0.05 of the rectangle scale, corrected for
// the stage aspect. In a second duplicate it replaces resource 0x0101 with image 0x0006 and the
// quad with the scaled copy, then creates arrow from that. animate returns early once placed while
// the position is unchanged. The 0.025 offset is half the 0.05 size, which moves the quad's middle
// so that its top-left corner sits at the pointer; y is negated.
constexpr std::string_view kMenuPointer = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;
import java.render.*;
import java.io.*;

// The mouse pointer's image: a rectangle under the cursor object that
// follows the pointer every frame.
public class MenuPointer extends MouseCursor
{
	public RenderRef	arrow;
	// The arrow's render type and the scaled quad that sizes it, held as long as the arrow is.
	public RenderRef	type;
	public RenderRef	size;
	public int	placed;
	public float	x, y;

	public MenuPointer( GameRef world )
	{
		createNativeInstance( world, 0, null, "pointer" );
		RenderRef quad = new RenderRef();
		quad.set( frontend:0x0100r );
		ResourceRef blank = new ResourceRef();
		blank.set( frontend:0x0101r );
		size = new RenderRef();
		size.duplicate( quad );
		size.scaleMesh( 0.05 * Osd.RECT_SCALE * Osd.STAGE_ASPECT, 0.05 * Osd.RECT_SCALE, 1.0 );
		type = new RenderRef();
		type.duplicate( quad );
		type.changeResource( blank, FrontMenu.image( frontend:0x0006r ) );
		type.changeResource( quad, size );
		arrow = new RenderRef();
		arrow.create( this, type, "Rectangle" );
		registerCallback( 28 );
	}

	// The image's top-left corner is the pointer's tip; it moves only when the pointer did.
	public void animate()
	{
		Vector3 at = getPos();
		if( placed == 1 && at.x == x && at.y == y )
			return;
		placed = 1;
		x = at.x;
		y = at.y;
		arrow.setMatrix( new Vector3( ( x + 0.025 ) * Osd.BOX_SCALE * Osd.STAGE_ASPECT, -( y + 0.025 ) * Osd.BOX_SCALE, 0.9 ),
			new Ypr( 0.0, 0.0, 0.0 ) );
	}
}
)java";

}  // namespace

// The four script sources, each passed through crlf and then written by textFile under
// sl/scripts/game/src.
std::vector<ForgedFile> demoMenuScripts() {
    return {
        textFile("sl/scripts/game/src/FrontMenu.java", crlf(kFrontMenu)),
        textFile("sl/scripts/game/src/OptionsDialog.java", crlf(kOptionsDialog)),
        textFile("sl/scripts/game/src/MenuKeys.java", crlf(kMenuKeys)),
        textFile("sl/scripts/game/src/MenuPointer.java", crlf(kMenuPointer)),
    };
}

}  // namespace velk::forge
