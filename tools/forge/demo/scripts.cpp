// The demo game's scripts: the start-up class the engine constructs, and the
// classes it uses. Sources are windows-1252 text with CR LF line ends, as the
// game's own sources are.
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

constexpr std::string_view kInit = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;
import java.render.*;
import java.demo.*;

// Start-up of the demo game: the engine constructs one Init when the game starts.
public class Init
{
	public static int	startCount;

	public Init( int mode )
	{
		startCount++;
		System.log( "VELK demo game: starting (mode " + mode + ")" );

		Garage garage = new Garage( "Vespera", 1150 );
		garage.addPart( "sport_wheel", 18 );
		garage.addPart( "sport_wheel", 18 );
		System.log( garage.describe() );
		System.log( "Grip score: " + Tuning.gripScore( 2, 5 ) );

		// The world: a root with the city, the player and the menu under it.
		World world = new World();
		City city = new City( world );
		Player player = new Player( world );
		GameLogic.player = player;
		MenuState menu = new MenuState( world, city );
		GameLogic.actualState = menu;

		// The menu hears the player's first command, and only that one.
		menu.addNotification( player, 16 | 0x80000000, 0, null );
		player.queueEvent( null, 16, "setsteer 0.5" );
		player.queueEvent( null, 16, "render" );
		// Entering or leaving the harbour gate is told to the player.
		player.addNotification( city.gate, 32 | 64, 0, null );

		// The demo car on show in the world, and a camera 6 m behind it on the
		// same axis, a little above, looking down at it.
		RenderRef carType = new RenderRef();
		carType.set( cars.racers.Vespera:0x0010r );
		RenderRef car = new RenderRef();
		car.create( world, carType, "vespera" );
		car.setMatrix( new Vector3( 0.0, 0.0, 6.0 ), new Ypr( 0.6, 0.0, 0.0 ) );
		car.setColor( 0xFFE8A317 );

		// A warm evening light over the harbour.
		RenderRef sun = new RenderRef();
		sun.create( world, null, "sun" );
		sun.setLight( 0xFFE2C0, 0x2A3350, 0xFFFFFF );

		Viewport view = new Viewport();
		view.create( 0, 0.0, 0.0, 1.0, 1.0 );
		Camera camera = new Camera();
		camera.create( world, view, 1, 0.6, 0.1, 1000.0, 1.0, 1.0, 1, 0 );
		camera.setMatrix( new Vector3( 0.0, 1.5, 12.0 ), new Ypr( 0.0, -0.24, 0.0 ) );

		FrontMenu frontMenu = new FrontMenu( world );
		Jukebox jukebox = new Jukebox( world );
		System.isLoadingReset();
		System.log( "VELK demo game: " + city.name + " is ready" );
	}
}
)java";

// The world's root object: every object of the demo lives below it.
constexpr std::string_view kWorld = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;

public class World extends GameType
{
	public World()
	{
		createNativeInstance();
		setFlags( 16 );
	}
}
)java";

// City passes name to createNativeInstance, so name must be assigned first. The Gate is built
// afterwards with this city as its parent, and Init later reads both name and gate.
constexpr std::string_view kCity = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;

// The city the demo takes place in, with a trigger volume at the harbour gate.
public class City extends GameType
{
	public String	name;
	public Gate	gate;

	public City( GameRef world )
	{
		name = "Harbor";
		createNativeInstance( world, 0, name, "city" );
		gate = new Gate( this );
	}
}
)java";

// The position and radius that the script comment describes travel in createNativeInstance's text
// argument. Init subscribes the player to this gate with mask 32 | 64.
constexpr std::string_view kGate = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;

// A sphere of 4 m around (10, 0, 5): cars that drive through it are reported.
public class Gate extends GameType
{
	public Gate( GameRef city )
	{
		createNativeInstance( city, 0, "10,0,5,0,0,0,sphere,4", "gate" );
	}
}
)java";

// Player's mask 16 | 32 | 128 includes type 16, the type Init queues commands with. The two
// handleEvent overloads differ only in their last parameter. The String overload logs commands
// such as "setsteer 0.5". The int overload logs the timers added with parameters 1 and 2, together
// with the number of frames counted so far by animate().
constexpr std::string_view kPlayer = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;

// The player: hears its commands, its timers and the harbour gate, and
// counts the frames it is animated.
public class Player extends GameType
{
	public int	frames;
	public GameRef	car;

	public Player( World world )
	{
		createNativeInstance( world, 0, null, "player" );
		setEventMask( 16 | 32 | 128 );
		registerCallback( 28 );
		addTimer( 0.5, 1 );
		addTimer( 2.0, 2 );
	}

	public void handleEvent( GameRef source, int type, String text )
	{
		System.log( "player: event " + type + " \"" + text + "\"" );
	}

	public void handleEvent( GameRef source, int type, int parameter )
	{
		System.log( "player: timer " + parameter + " after " + frames + " frames" );
	}

	public void animate()
	{
		frames++;
	}
}
)java";

// MenuState listens for type 16 only and holds a GameRef set to the Harbor map resource; its
// handleEvent logs the text of each command it hears.
constexpr std::string_view kMenuState = R"java(package java.game;

import java.lang.*;
import java.util.resource.*;

// The main menu as the game's state: it shows the Harbor track behind it.
public class MenuState extends GameType
{
	public GameRef	map;

	public MenuState( World world, City city )
	{
		createNativeInstance( world, 0, null, "menu" );
		setEventMask( 16 );
		map = new GameRef();
		map.set( maps.Harbor:0x0001r );
	}

	public void handleEvent( GameRef source, int type, String text )
	{
		System.log( "menu: heard \"" + text + "\"" );
	}
}
)java";

// What the engine reads to know what the scripts want on screen.
constexpr std::string_view kGameLogic = R"java(package java.game;

import java.lang.*;

public class GameLogic
{
	public static GameType	actualState;
	public static Player	player;
}
)java";

// addPart counts the part and adds its mass but ignores its name. The constructor's parameters
// shadow the fields, which is why it assigns through this.
constexpr std::string_view kGarage = R"java(package java.game;

import java.lang.*;

// The player's garage: one car and the parts fitted to it.
public class Garage
{
	String	carName;
	int	mass;
	int	partCount;

	public Garage( String carName, int mass )
	{
		this.carName = carName;
		this.mass = mass;
	}

	public void addPart( String name, int partMass )
	{
		partCount++;
		mass += partMass;
	}

	public String describe()
	{
		return carName + ": " + partCount + " parts, " + mass + " kg";
	}
}
)java";

// Worker passes its job to Thread's constructor as the name and logs when run() executes.
// SelfCheck starts one and then sleeps.
constexpr std::string_view kWorker = R"java(package java.game;

import java.lang.*;

// A background job of the garage: a script thread.
public class Worker extends Thread
{
	String	job;

	public Worker( String job )
	{
		super( job );
		this.job = job;
	}

	public void run()
	{
		System.log( "worker: " + job + " done" );
	}
}
)java";

// A tour of what the demo game's scripts can do, run by
// "velk-tool java --game DIR java.game.SelfCheck.run".
constexpr std::string_view kSelfCheck = R"java(package java.game;

import java.lang.*;
import java.io.*;
import java.demo.*;

public class SelfCheck
{
	public static String run()
	{
		Worker worker = new Worker( "tyre warming" );
		worker.start();
		System.log( "worker started" );
		worker.sleep( 10.0 );

		Vector3 v = new Vector3( 1.0, 2.0, 2.0 );
		Math.setrandseed( 1 );
		int dice = Math.random() * 32767;

		File out = new File( "save/selfcheck.dat" );
		out.open( 1 );
		out.write( "lap" );
		out.write( 42 );
		out.close();
		File back = new File( "save/selfcheck.dat" );
		back.open( 0 );
		String saved = back.readString() + " " + back.readInt();
		back.close();

		FindFile find = new FindFile();
		String pack = find.first( "cars/racers/*.rpk", 1 );
		find.close();

		return "length " + v.length() + ", dice " + dice + ", grip " + Tuning.gripScore( 2, 5 ) +
			", file " + saved + ", found " + pack + ", " + Float.toString( Math.PI, "%.3f" );
	}
}
)java";

}  // namespace

// Each source gets CR LF line ends from crlf and is stored by textFile under sl/scripts/game/src,
// in a file named after the public class it declares.
std::vector<ForgedFile> demoScripts() {
    return {
        textFile("sl/scripts/game/src/Init.java", crlf(kInit)),
        textFile("sl/scripts/game/src/World.java", crlf(kWorld)),
        textFile("sl/scripts/game/src/City.java", crlf(kCity)),
        textFile("sl/scripts/game/src/Gate.java", crlf(kGate)),
        textFile("sl/scripts/game/src/Player.java", crlf(kPlayer)),
        textFile("sl/scripts/game/src/MenuState.java", crlf(kMenuState)),
        textFile("sl/scripts/game/src/GameLogic.java", crlf(kGameLogic)),
        textFile("sl/scripts/game/src/Garage.java", crlf(kGarage)),
        textFile("sl/scripts/game/src/Worker.java", crlf(kWorker)),
        textFile("sl/scripts/game/src/SelfCheck.java", crlf(kSelfCheck)),
    };
}

}  // namespace velk::forge
