// The demo game's own small class library: the classes of java.lang and
// java.io whose methods the engine answers natively, as sources under
// "system/scripts/{package}/src/" where the engine looks for them.
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

// Both constructors set target to the object itself before calling the native init, so a subclass
// that overrides run() is its own target. The no-argument form names the thread "thread", and the
// empty run() makes a plain Thread do nothing.
constexpr std::string_view kThread = R"java(package java.lang;

// A script thread: start() runs run() of the target once the starter waits.
public class Thread
{
	public Object	target;

	public Thread()
	{
		target = this;
		init( "thread" );
	}

	public Thread( String name )
	{
		target = this;
		init( name );
	}

	public native void init( String name );
	public native void start();
	public native void stop();
	public native int isAlive();
	public native void sleep( float ms );
	public native void setPriority( int priority );
	public native int getPriority();

	public void run()
	{
	}
}
)java";

// Only toString is script code here: it joins the components as "(x, y, z)". The no-argument
// constructor leaves x, y and z at Java's default of zero.
constexpr std::string_view kVector3 = R"java(package java.lang;

public class Vector3
{
	public float	x, y, z;

	public Vector3()
	{
	}

	public Vector3( float x, float y, float z )
	{
		this.x = x;
		this.y = y;
		this.z = z;
	}

	public native float length();
	public native float distance( Vector3 other );
	public native void normalize();
	public native Vector3 rotate( Ypr ypr );

	public String toString()
	{
		return "(" + x + ", " + y + ", " + z + ")";
	}
}
)java";

// Vector3.rotate and GameRef's getOri and setMatrix take a Ypr, so it has to be forged along with
// them.
constexpr std::string_view kYpr = R"java(package java.lang;

public class Ypr
{
	public float	y, p, r;

	public Ypr()
	{
	}

	public Ypr( float y, float p, float r )
	{
		this.y = y;
		this.p = p;
		this.r = r;
	}

	public native void mul( Ypr other );
}
)java";

// File keeps the name it was built with; exists and delete are static and take a name of their
// own, so they need no File object.
constexpr std::string_view kFile = R"java(package java.io;

// A saved-data file of the scripts.
public class File
{
	public String	name;

	public File( String name )
	{
		this.name = name;
	}

	public native int open( int mode );
	public native void close();
	public native int write( int value );
	public native int write( float value );
	public native int write( String value );
	public native int readInt();
	public native float readFloat();
	public native String readString();
	public static native int exists( String name );
	public static native int delete( String name );
}
)java";

// The class declares no constructor, so Java's implicit one leaves the public flags and handle
// fields at zero.
constexpr std::string_view kFindFile = R"java(package java.io;

public class FindFile
{
	public int	flags;
	public int	handle;

	public native String first( String pattern, int flags );
	public native String next();
	public native void close();
}
)java";

}  // namespace

std::vector<ForgedFile> demoLanguageClasses() {
    // Each view is copied into a std::string for textFile; the paths put the java.lang classes
    // under lang and the java.io classes under io.
    return {
        textFile("system/scripts/lang/src/Thread.java", std::string(kThread)),
        textFile("system/scripts/lang/src/Vector3.java", std::string(kVector3)),
        textFile("system/scripts/lang/src/Ypr.java", std::string(kYpr)),
        textFile("system/scripts/io/src/File.java", std::string(kFile)),
        textFile("system/scripts/io/src/FindFile.java", std::string(kFindFile)),
    };
}

}  // namespace velk::forge
