// The demo game's scripts: the start-up class the engine constructs, and the
// classes it uses. Sources are windows-1252 text with CR LF line ends, as the
// game's own sources are.
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

constexpr std::string_view kInit = R"java(package java.game;

import java.lang.*;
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
	}
}
)java";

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

std::vector<ForgedFile> demoScripts() {
    return {
        textFile("sl/scripts/game/src/Init.java", crlf(kInit)),
        textFile("sl/scripts/game/src/Garage.java", crlf(kGarage)),
        textFile("sl/scripts/game/src/Worker.java", crlf(kWorker)),
        textFile("sl/scripts/game/src/SelfCheck.java", crlf(kSelfCheck)),
    };
}

}  // namespace velk::forge
