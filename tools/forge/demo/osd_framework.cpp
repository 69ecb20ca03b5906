// The demo game's script UI framework: an on-screen display of its own in
// the classes the engine knows (java.render.Osd, Group, Text, gadgets, a
// dialog), written in the scripts' Java. It draws the way a 3D engine's menu
// framework does: texts through the Text natives, image rectangles as
// render instances under a Group, and for every gadget an invisible physics
// box on its Group that the engine turns into a hit target. Coordinates
// given to the framework are viewport coordinates (-1..1, y down); the
// framework converts them to the engine's box and instance positions.
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

// A Java list that starts with room for 8 and doubles when full, so the ninth addElement copies
// into an array of 16. indexOf compares identity, not equality. removeElement shifts the later
// items down one and clears the freed last slot; an item not in the list is ignored.
constexpr std::string_view kVector = R"java(package java.util;

import java.lang.*;

// A growable list of objects.
public class Vector
{
	Object[]	items;
	int	capacity;
	int	count;

	public Vector()
	{
		capacity = 8;
		items = new Object[capacity];
	}

	public int size()
	{
		return count;
	}

	public Object elementAt( int index )
	{
		return items[index];
	}

	public void addElement( Object item )
	{
		if( count == capacity )
		{
			Object[] grown = new Object[capacity * 2];
			for( int i = 0; i < count; i++ )
				grown[i] = items[i];
			items = grown;
			capacity = capacity * 2;
		}
		items[count] = item;
		count++;
	}

	public int indexOf( Object item )
	{
		for( int i = 0; i < count; i++ )
		{
			if( items[i] == item )
				return i;
		}
		return -1;
	}

	public void removeElement( Object item )
	{
		int at = indexOf( item );
		if( at < 0 )
			return;
		for( int i = at; i < count - 1; i++ )
			items[i] = items[i + 1];
		count--;
		items[count] = null;
	}
}
)java";

// Native physics bodies. Gadget calls createBox with a Group as owner, a depth of 0.1 and its name
// as label, then places the box with setMatrix.
constexpr std::string_view kPhysicsRef = R"java(package java.util.resource;

import java.lang.*;

// A physics body. On a java.render.Group it is a gadget's box for pointer
// picking; anywhere else a body of the world.
public class PhysicsRef extends ResourceRef
{
	public PhysicsRef()
	{
	}

	public native void createBox( ResourceRef owner, float width, float height, float depth, String label );
	public native void setMatrix( Vector3 position, Ypr orientation );
	public native Vector3 getPos();
	public native void destroy();
}
)java";

// Declarations only: every method is native, and video and mode queries report through int
// results.
constexpr std::string_view kGfxEngine = R"java(package java.render;

import java.lang.*;

// The engine's renderer as the scripts see it: frames, the background video
// and the display modes.
public class GfxEngine
{
	public native void flush();
	public native int openVideo( String path, int loop, int flags );
	public native void closeVideo();
	public native int isPlayingVideo();
	public native int numDisplayModes();
	public native String displayModeName( int mode );
}
)java";

// The two-argument constructor sets the text field before create and ends with update, so the
// first display already carries the text. changeText follows the same field-then-update order. The
// alignment constants run right 0, centre 1, left 2.
constexpr std::string_view kText = R"java(package java.render;

import java.lang.*;
import java.util.resource.*;

// A line of text on the OSD. The engine shows the field text on update()
// and follows the render instance named in renderinst when it moves.
public class Text
{
	public static final int	ALIGN_RIGHT = 0;
	public static final int	ALIGN_CENTER = 1;
	public static final int	ALIGN_LEFT = 2;

	public String	text;
	public RenderRef	renderinst;

	public Text()
	{
	}

	public Text( ResourceRef owner, ResourceRef font, String text, float x, float y, int align )
	{
		this.text = text;
		create( owner, font, x, y );
		changeAlign( align );
		update();
	}

	public void changeText( String text )
	{
		this.text = text;
		update();
	}

	public native void create( ResourceRef owner, ResourceRef font, float x, float y );
	public native void update();
	public native void changeAlign( int align );
	public native void changeColor( int argb );
	public native void setPos( float x, float y );
	public native Vector3 getPos();
	public native void setScale( float sx, float sy );
	public native float getWidthPixels( String text, ResourceRef font );
	public native float getLineSpacing( ResourceRef font, Viewport vp );
	public native float getHeight( ResourceRef font, Viewport vp );
	public native float getCharWidth( ResourceRef font, Viewport vp );
}
)java";

// newNative is called after the fields are set. active starts at 1 and is changed by
// Osd.showGroup. The gadget list is filled by each Gadget's constructor.
constexpr std::string_view kGroup = R"java(package java.render;

import java.lang.*;
import java.util.*;
import java.util.resource.*;

// A part of an OSD that shows and hides as one: its texts, its rectangles
// (render instances under it) and its gadgets' boxes.
public class Group extends ResourceRef
{
	public int	active;
	public Osd	osd;
	public Vector	gadget;

	public Group( Osd osd )
	{
		this.osd = osd;
		gadget = new Vector();
		active = 1;
		newNative();
	}
}
)java";

// type and size are kept here only so they stay referenced as long as the rectangle's instance.
// The constructor leaves rev_pos at its default.
constexpr std::string_view kRectangle = R"java(package java.render;

import java.lang.*;
import java.util.resource.*;

// An image rectangle of an OSD, as the Osd lists it: its render instance,
// and whether its position is given relative to the viewport's width; also
// the render type made for it and the scaled quad that gives its size, held
// as long as the rectangle is.
public class Rectangle
{
	public RenderRef	ins;
	public int	rev_pos;
	public RenderRef	type;
	public RenderRef	size;

	public Rectangle( RenderRef ins, RenderRef type, RenderRef size )
	{
		this.ins = ins;
		this.type = type;
		this.size = size;
	}
}
)java";

// The constructor opens a first group, so current is set before anything is added. addText,
// addRectangle and each new Gadget attach to current. Viewport x becomes x * BOX_SCALE * vpAspect
// * vpWidth and y is negated and scaled by BOX_SCALE * vpHeight; with vpAspect 1.7777778 and
// vpWidth 1, x = 0.5 gives about 1.306. A rectangle's depth is divided by 1000, so 1.0 becomes z
// 0.001. activateText and deactivateText recolour the pointed gadget's caption, and deactivateText
// tolerates a missing gadget or label.
constexpr std::string_view kOsd = R"java(package java.render;

import java.lang.*;
import java.util.*;
import java.util.resource.*;
import java.render.osd.*;

// An on-screen display: groups of texts, image rectangles and gadgets in
// one viewport. It is on screen while cam is set. Positions passed to it are
// viewport coordinates: -1 to 1 across, -1 (top) to 1 (bottom) down.
public class Osd extends ResourceRef
{
	// How the engine relates box and rectangle positions to the viewport.
	public static final float	BOX_SCALE = 1.469;
	public static final float	RECT_SCALE = 1.47;
	public static final float	STAGE_ASPECT = 1.7777778;

	public Object	cam;
	public Viewport	vp;
	public float	vpAspect;
	public float	vpWidth;
	public float	vpHeight;
	public Text	dark;
	public Gadget	actGadget;
	public Gadget	pointedGadget;
	public Handler	globalHandler;
	public String	stringValue;
	public Vector	groups;
	public Vector	rectangles;
	// Every text made through this OSD: a text goes from the screen when
	// its script object goes, so the OSD holds them all.
	public Vector	texts;
	public Group	current;

	public Osd( Viewport vp, Handler handler )
	{
		newNative();
		this.vp = vp;
		globalHandler = handler;
		vpAspect = vp.getAspect();
		vpWidth = 1.0;
		vpHeight = 1.0;
		groups = new Vector();
		rectangles = new Vector();
		texts = new Vector();
		current = newGroup();
	}

	// Starts the next group: what is added from now on joins it.
	public Group newGroup()
	{
		current = new Group( this );
		groups.addElement( current );
		return current;
	}

	// The OSD draws through its viewport; the engine only asks whether cam is set.
	public void show()
	{
		cam = vp;
	}

	public void hide()
	{
		cam = null;
	}

	public void showGroup( Group group, int on )
	{
		group.active = on;
	}

	public Text addText( ResourceRef font, String text, float x, float y, int align, int argb )
	{
		Text t = new Text( current, font, text, x, y, align );
		t.changeColor( argb );
		texts.addElement( t );
		return t;
	}

	// An image of a pack as a rectangle of the current group: a render
	// instance whose type is a copy of the quad render with two
	// replacements, the quad's mesh by a scaled copy (the size) and the
	// quad's texture by the image.
	public RenderRef addRectangle( ResourceRef image, float x, float y, float w, float h, float depth )
	{
		RenderRef quad = new RenderRef();
		quad.set( frontend:0x0100r );
		ResourceRef blank = new ResourceRef();
		blank.set( frontend:0x0101r );

		RenderRef size = new RenderRef();
		size.duplicate( quad );
		size.scaleMesh( w * RECT_SCALE * vpAspect * vpWidth, h * RECT_SCALE * vpHeight, 1.0 );
		RenderRef type = new RenderRef();
		type.duplicate( quad );
		type.changeResource( blank, image );
		type.changeResource( quad, size );

		RenderRef ins = new RenderRef();
		ins.create( current, type, "Rectangle" );
		rectangles.addElement( new Rectangle( ins, type, size ) );
		ins.setMatrix( new Vector3( x * BOX_SCALE * vpAspect * vpWidth, -y * BOX_SCALE * vpHeight, depth / 1000.0 ),
			new Ypr( 0.0, 0.0, 0.0 ) );
		return ins;
	}

	// Highlighting: the engine calls these when the pointer enters and leaves a gadget.
	public void activateText( Group group, Gadget gadget )
	{
		pointedGadget = gadget;
		if( gadget.label != null )
			gadget.label.txt.changeColor( 0xFFE8A317 );
	}

	public void deactivateText()
	{
		if( pointedGadget != null && pointedGadget.label != null )
			pointedGadget.label.txt.changeColor( 0xFFFFFFFF );
		pointedGadget = null;
	}

	// A gadget's command goes to the OSD's handler.
	public void command( Gadget gadget )
	{
		if( globalHandler != null )
			globalHandler.osdCommand( gadget );
	}
}
)java";

// The default osdCommand ignores every command. Dialog subclasses it and hands itself to its Osd,
// so gadget commands reach the subclass.
constexpr std::string_view kHandler = R"java(package java.render.osd;

import java.lang.*;

// Who hears an OSD's gadgets: their commands come here.
public class Handler
{
	public void osdCommand( Gadget gadget )
	{
	}
}
)java";

// Holds the caption's Text so that Osd.activateText and deactivateText can recolour it.
constexpr std::string_view kLabel = R"java(package java.render.osd;

import java.lang.*;
import java.render.*;

// The caption of a gadget.
public class Label
{
	public Text	txt;

	public Label( Text txt )
	{
		this.txt = txt;
	}
}
)java";

// A gadget joins whichever group is osd.current when it is built, so newGroup has to come first.
// The box width uses vp.getWidth() * BOX_SCALE * STAGE_ASPECT, while its position uses the same
// conversion as Osd.addRectangle, at z 0.01. click and sendMessage both pass the gadget to
// osd.command, which forwards it to the OSD's handler if there is one.
constexpr std::string_view kGadget = R"java(package java.render.osd;

import java.lang.*;
import java.util.resource.*;
import java.render.*;

// Something on an OSD the pointer can work: a physics box on its group that
// the engine picks, a command number, and a label. A gadget directly on a
// group has no parent gadget.
public class Gadget
{
	public Osd	osd;
	public Group	group;
	public PhysicsRef	phy;
	public Gadget	parent;
	public int	disabled;
	public int	nofocus;
	public int	cmd;
	public int	dropEnabled;
	public String	tooltip;
	public Label	label;
	public String	inputString;
	public Object	elementData;
	public int	elementCount;
	public float	x, y, w, h;

	public Gadget( Osd osd, int cmd, String name, float x, float y, float w, float h )
	{
		this.osd = osd;
		this.group = osd.current;
		this.cmd = cmd;
		this.x = x;
		this.y = y;
		this.w = w;
		this.h = h;
		group.gadget.addElement( this );
		phy = new PhysicsRef();
		// The engine sizes boxes in stage units: the viewport's share is applied here.
		phy.createBox( group, w * osd.vp.getWidth() * Osd.BOX_SCALE * Osd.STAGE_ASPECT, h * osd.vp.getHeight() * Osd.BOX_SCALE, 0.1,
			name );
		phy.setMatrix( new Vector3( x * Osd.BOX_SCALE * osd.vpAspect * osd.vpWidth, -y * Osd.BOX_SCALE * osd.vpHeight, 0.01 ),
			new Ypr( 0.0, 0.0, 0.0 ) );
	}

	public void click()
	{
		osd.command( this );
	}

	public void sendMessage()
	{
		osd.command( this );
	}
}
)java";

// super runs first, so the hit box exists before the image and caption. The image rectangle is
// added only when an image is given, at depth 1.0. Because y grows downward, the caption sits a
// quarter of the height above the centre: with h = 0.2 it is at y - 0.05.
constexpr std::string_view kButton = R"java(package java.render.osd;

import java.lang.*;
import java.util.resource.*;
import java.render.*;

// A button: an optional image, a caption centred on it, and a hit box.
public class Button extends Gadget
{
	public RenderRef	rect;

	public Button( Osd osd, int cmd, String caption, ResourceRef image, ResourceRef font, float x, float y, float w, float h )
	{
		super( osd, cmd, caption, x, y, w, h );
		if( image != null )
			rect = osd.addRectangle( image, x, y, w, h, 1.0 );
		label = new Label( osd.addText( font, caption, x, y - h * 0.25, Text.ALIGN_CENTER, 0xFFFFFFFF ) );
	}
}
)java";

constexpr std::string_view kSlider = R"java(package java.render.osd;

import java.lang.*;
import java.util.resource.*;
import java.render.*;

// A slider: a track from x0 to x1 (viewport x) whose value runs from a to b;
// the knob is a text that moves along the track.
public class Slider extends Gadget
{
	public float	x0, x1;
	public float	a, b;
	public float	value;
	public float	step;
	public Text	knob;
	public Text	readout;

	public Slider( Osd osd, int cmd, String caption, ResourceRef font, float x0, float x1, float y, float a, float b, float value )
	{
		super( osd, cmd, caption, ( x0 + x1 ) * 0.5, y, x1 - x0, 0.12 );
		this.x0 = x0;
		this.x1 = x1;
		this.a = a;
		this.b = b;
		step = ( b - a ) / 10.0;
		label = new Label( osd.addText( font, caption, x0 - 0.05, y - 0.04, Text.ALIGN_RIGHT, 0xFFFFFFFF ) );
		osd.addText( font, "----------------------------------------", ( x0 + x1 ) * 0.5, y - 0.04, Text.ALIGN_CENTER, 0x80FFFFFF );
		knob = osd.addText( font, "|", x0, y - 0.04, Text.ALIGN_CENTER, 0xFFE8A317 );
		readout = osd.addText( font, "", x1 + 0.05, y - 0.04, Text.ALIGN_LEFT, 0xFFFFFFFF );
		setValue( value );
	}

	public void setValue( float v )
	{
		value = v;
		knob.setPos( x0 + ( x1 - x0 ) * ( v - a ) / ( b - a ), y - 0.04 );
		readout.changeText( Float.toString( v, "%.2f" ) );
	}

	public void increase()
	{
		float v = value + step;
		if( v > b )
			v = b;
		setValue( v );
		sendMessage();
	}

	public void decrease()
	{
		float v = value - step;
		if( v < a )
			v = a;
		setValue( v );
		sendMessage();
	}
}
)java";

// click makes this gadget the OSD's actGadget and highlights the field. type takes the character
// from the key's upper bits (key >> 16), so 0x00410000 gives 0x41. Character 13 clears actGadget,
// restores white and sends the command. Characters 0 and 27 are ignored, and any other character
// is appended to inputString and shown.
constexpr std::string_view kStringInput = R"java(package java.render.osd;

import java.lang.*;
import java.util.resource.*;
import java.render.*;

// A line of text the player types into once it is clicked (the active gadget).
public class StringInput extends Gadget
{
	public Text	field;

	public StringInput( Osd osd, int cmd, String caption, ResourceRef font, String value, float x, float y, float w )
	{
		super( osd, cmd, caption, x, y, w, 0.1 );
		inputString = value;
		label = new Label( osd.addText( font, caption, x - w * 0.5 - 0.05, y - 0.04, Text.ALIGN_RIGHT, 0xFFFFFFFF ) );
		field = osd.addText( font, value, x - w * 0.5, y - 0.04, Text.ALIGN_LEFT, 0xFFFFFFFF );
	}

	public void click()
	{
		osd.actGadget = this;
		field.changeColor( 0xFFE8A317 );
	}

	public void setString( String value )
	{
		inputString = value;
		field.changeText( value );
	}

	// A typed key while active: Enter ends the editing and reports the text,
	// Backspace takes the last character away, other characters are added.
	public void type( int key )
	{
		int character = key >> 16;
		if( character == 13 )
		{
			osd.actGadget = null;
			field.changeColor( 0xFFFFFFFF );
			sendMessage();
		}
		else if( character != 0 && character != 27 )
			setString( inputString.append( character ) );
	}
}
)java";

// The constructor creates and activates a viewport, then builds an Osd on it with the dialog
// itself as handler. The title is centred near the top, at y -0.85. show and close only set or
// clear that Osd's cam.
constexpr std::string_view kDialog = R"java(package java.render.osd.dialog;

import java.lang.*;
import java.util.resource.*;
import java.render.*;
import java.render.osd.*;

// A dialog: its own OSD in a viewport in front of the menus, with a title;
// what it holds is up to the subclass. Closing it hides it.
public class Dialog extends Handler
{
	public Osd	osd;
	public Viewport	vp;

	public Dialog( int priority, float left, float top, float width, float height, ResourceRef titleFont, String title )
	{
		vp = new Viewport();
		vp.create( priority, left, top, width, height );
		vp.activate( 1 );
		osd = new Osd( vp, this );
		osd.addText( titleFont, title, 0.0, -0.85, Text.ALIGN_CENTER, 0xFFE8A317 );
	}

	public void show()
	{
		osd.show();
	}

	public void close()
	{
		osd.hide();
	}
}
)java";

// Two native position queries; the class adds no state of its own.
constexpr std::string_view kMouseCursor = R"java(package java.io;

import java.lang.*;
import java.util.resource.*;

// The pointer as the scripts see it: where it is on the screen (x and y in
// -1..1) and what it last picked in the world.
public class MouseCursor extends GameType
{
	public MouseCursor()
	{
	}

	public native Vector3 getPos();
	public native Vector3 getPickedPos();
}
)java";

// A named key record. Input.createHotkey is the call that ties it to a key.
constexpr std::string_view kHotkey = R"java(package java.io;

import java.lang.*;

// A key the scripts watch: the engine keeps state at 1 while it is down.
public class Hotkey
{
	public int	state;
	public String	name;

	public Hotkey( String name )
	{
		this.name = name;
	}
}
)java";

// Flag and filter constants plus native static calls for registering hotkeys and reading the last
// key.
constexpr std::string_view kInput = R"java(package java.io;

import java.lang.*;
import java.util.resource.*;
import java.render.*;

// The keyboard and pointer as the scripts read them.
public class Input
{
	public static final int	KEY_ESCAPE = 1;
	// Hotkey flags: read the key from the keyboard's axis table.
	public static final int	HOTKEY_KEYBOARD = 2;
	// Hotkey event filter: presses.
	public static final int	HOTKEY_PRESS = 1;

	public static native void createHotkey( int axis, int flags, Hotkey hotkey, GameRef handler, Osd owner, int eventFilter );
	public static native void deleteHotkey( Hotkey hotkey );
	public static native int lastKey();
}
)java";

}  // namespace

// Pairs each Java source above with its path under system/scripts, one text file per class.
std::vector<ForgedFile> demoOsdFramework() {
    return {
        textFile("system/scripts/util/src/Vector.java", kVector),
        textFile("system/scripts/util/resource/src/PhysicsRef.java", kPhysicsRef),
        textFile("system/scripts/render/src/GfxEngine.java", kGfxEngine),
        textFile("system/scripts/render/src/Text.java", kText),
        textFile("system/scripts/render/src/Group.java", kGroup),
        textFile("system/scripts/render/src/Rectangle.java", kRectangle),
        textFile("system/scripts/render/src/Osd.java", kOsd),
        textFile("system/scripts/render/osd/src/Handler.java", kHandler),
        textFile("system/scripts/render/osd/src/Label.java", kLabel),
        textFile("system/scripts/render/osd/src/Gadget.java", kGadget),
        textFile("system/scripts/render/osd/src/Button.java", kButton),
        textFile("system/scripts/render/osd/src/Slider.java", kSlider),
        textFile("system/scripts/render/osd/src/StringInput.java", kStringInput),
        textFile("system/scripts/render/osd/dialog/src/Dialog.java", kDialog),
        textFile("system/scripts/io/src/MouseCursor.java", kMouseCursor),
        textFile("system/scripts/io/src/Hotkey.java", kHotkey),
        textFile("system/scripts/io/src/Input.java", kInput),
    };
}

}  // namespace velk::forge
