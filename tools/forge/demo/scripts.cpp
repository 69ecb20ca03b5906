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

}  // namespace

std::vector<ForgedFile> demoScripts() {
    return {
        textFile("sl/scripts/game/src/Init.java", crlf(kInit)),
        textFile("sl/scripts/game/src/Garage.java", crlf(kGarage)),
    };
}

}  // namespace velk::forge
