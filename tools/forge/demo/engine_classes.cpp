// The demo game's declarations of the engine's handle classes: resource and
// game object references, the base class of scripted game objects, render
// instances, cameras and viewports. Their methods are native: the engine
// answers them. Written for the demo, in the layout the engine reads
// ("system/scripts/{package}/src/").
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

// Script source of ResourceRef, the root of the handle classes below. GameRef, RenderRef and
// Viewport extend it directly, and GameType and Camera extend it through them, so this file has to
// be forged whenever any of them is. Every method is native and the only constructor is empty, so
// the text gives the engine only signatures to match.
constexpr std::string_view kResourceRef = R"java(package java.util.resource;

import java.lang.*;

// A reference to a resource of the game's packs, or to an object the engine made.
public class ResourceRef
{
	public ResourceRef()
	{
	}

	public native void load();
	public native void newNative();
	public native void set( int id );
	public native void duplicate( ResourceRef source );
	public native void scaleMesh( float x, float y, float z );
	public native int id();
	public native int type();
	public native int getParentID();
	public native ResourceRef getParent();
	public native ResourceRef getFirstChild();
	public native ResourceRef getNextChild();
	public native void destroy();
	public native int isScripted();
}
)java";

// GameRef is in the same package as ResourceRef, so it needs no import of its parent. getPos,
// getOri and setMatrix use Vector3 and Ypr from java.lang, which the java.lang.* import brings in
// and which demoLanguageClasses forges.
constexpr std::string_view kGameRef = R"java(package java.util.resource;

import java.lang.*;

// An object of the game world: it has a pose and receives events.
public class GameRef extends ResourceRef
{
	public GameRef()
	{
	}

	public native Object getScriptInstance();
	public native int getInfo( int query, int argument );
	public native int getFlags();
	public native void setFlags( int flags );
	public native void clearFlags( int flags );
	public native void setParent( ResourceRef parent );
	public native Vector3 getPos();
	public native Ypr getOri();
	public native void setPos( Vector3 position );
	public native void setMatrix( Vector3 position, Ypr orientation );
	public native void queueEvent( ResourceRef source, int type, String text );
}
)java";

// RenderRef is a sibling of GameRef, not a child, so a render instance has none of GameRef's flag,
// parent or event calls. Its create takes a parent resource, another RenderRef as the type and an
// alias string.
constexpr std::string_view kRenderRef = R"java(package java.util.resource;

import java.lang.*;

// Something drawn in the world: a mesh of a pack, placed and coloured.
public class RenderRef extends ResourceRef
{
	public RenderRef()
	{
	}

	public native void create( ResourceRef parent, RenderRef type, String alias );
	public native void setMatrix( Vector3 position, Ypr orientation );
	public native void setType( ResourceRef type );
	public native int getTypeID();
	public native void setColor( int argb );
	public native void setLight( int diffuse, int ambient, int specular );
	public native void changeResource( ResourceRef from, ResourceRef to );
}
)java";

// GameType is in java.lang but extends GameRef from java.util.resource, hence the import. It
// declares no constructor, so Java's implicit no-argument one applies. createNativeInstance has
// three overloads: the later ones add a parent, then a type id, a params string and an alias.
constexpr std::string_view kGameType = R"java(package java.lang;

import java.util.resource.*;

// The base of the game's scripted objects: the engine makes their world
// object, delivers their events, timers and per-frame calls.
public class GameType extends GameRef
{
	public native void createNativeInstance();
	public native void createNativeInstance( GameRef parent );
	public native void createNativeInstance( GameRef parent, int typeId, String params, String alias );
	public native void setEventMask( int mask );
	public native void clearEventMask( int mask );
	public native void addNotification( GameRef watched, int type, int alias, String message );
	public native void remNotification( GameRef watched, int type );
	public native void registerCallback( int kind );
	public native void unregisterCallback( int kind );
	public native void addTimer( float seconds, int parameter );
	public native void removeAllTimers();
}
)java";

// resize takes the same four rectangle floats as create but no priority; destroy is declared again
// here although ResourceRef already declares it.
constexpr std::string_view kViewport = R"java(package java.render;

import java.lang.*;
import java.util.resource.*;

// A part of the screen that cameras and OSDs draw into: a rectangle in
// fractions of the screen; a higher priority is in front.
public class Viewport extends ResourceRef
{
	public Viewport()
	{
	}

	public native void create( int priority, float left, float top, float width, float height );
	public native void destroy();
	public native void activate( int on );
	public native void deactivate();
	public native void resize( float left, float top, float width, float height );
	public native float getLeft();
	public native float getTop();
	public native float getWidth();
	public native float getHeight();
	public native float getAspect();
}
)java";

// Camera extends RenderRef, so it inherits setMatrix for its pose. Its create ties it to a parent
// resource and to a Viewport from the same package, with its own priority, halfAov, near and far
// planes, lod and culling arguments.
constexpr std::string_view kCamera = R"java(package java.render;

import java.lang.*;
import java.util.resource.*;

// A point of view in the world, drawn into a viewport.
public class Camera extends RenderRef
{
	public Camera()
	{
	}

	public native void create( ResourceRef parent, Viewport viewport, int priority, float halfAov, float near, float far,
		float lodBias, float lodAmp, int culling, int planeTest );
	public native void destroy();
}
)java";

}  // namespace

// Returns the six sources with parents before children. Each package maps to a directory by
// dropping the leading "java.", e.g. java.util.resource becomes system/scripts/util/resource/src.
std::vector<ForgedFile> demoEngineClasses() {
    return {
        textFile("system/scripts/util/resource/src/ResourceRef.java", kResourceRef),
        textFile("system/scripts/util/resource/src/GameRef.java", kGameRef),
        textFile("system/scripts/util/resource/src/RenderRef.java", kRenderRef),
        textFile("system/scripts/lang/src/GameType.java", kGameType),
        textFile("system/scripts/render/src/Viewport.java", kViewport),
        textFile("system/scripts/render/src/Camera.java", kCamera),
    };
}

}  // namespace velk::forge
