// The scripts of the demo's parts: the engine's part classes (their methods
// native), the part kinds the game's cars derive from, the stock tyre and
// the dyno data of engines, and the Rovuda's own chassis and part classes.
// Sources are windows-1252 text with CR LF line ends.
#include <format>

#include "tools/forge/demo/rovuda.h"

namespace velk::forge {
namespace {

// Every part class in this file extends Part, directly or through Chassis. Both constructors are
// empty, and install and remove do nothing unless a subclass overrides them.
constexpr std::string_view kPart = R"java(package java.game.parts;

import java.lang.*;
import java.util.resource.*;

// A part of a car: slots where other parts fit, wear, damage. The engine
// keeps each part's slot state and answers the native methods.
public class Part extends GameRef
{
	public int	prestige_calc_weight;
	public int	attachedParts;	// parts installed below this one; the engine tells it of each

	public Part()
	{
	}

	public Part( int id )
	{
	}

	public native int getSlots();
	public native int getSlotID( int index );
	public native Part partOnSlot( int slot );
	public native int slotIDOnSlot( int slot );
	public native GameRef getCarRef();
	public native int getCar();
	public native float getMass();
	public native int getWheelID();
	public native void disableSlot( int slot, int on );
	public native void setSlotPos( int slot, Vector3 position, Ypr rotation );
	public native float getWear();
	public native void setWear( float wear );
	public native float getTear();
	public native void setTear( float tear );
	public native void setMaxWear( float wear );
	public native int getMesh();
	public native int setMesh( int mesh );
	public native int getTexture();
	public native void setTexture( int texture );
	public native int setRenderType( int type );
	public native String getSlotDamage( int slot );
	public native void setSlotDamage( int slot, String damage );
	public native int flap( int open );
	public native int[] install_OK( GameRef target, int ownSlot, GameRef out, int targetSlot, Vector3 near );

	// The engine calls these when the part is installed on a car or taken off.
	public void install()
	{
	}

	public void remove()
	{
	}
}
)java";

// addPart ignores its type and only counts stockCount, while addpart and rempart move
// installedCount; the two names differ only in case. Each stock list has four entries: Rovuda
// fills all four of the running-gear lists but only the first two of stock_parts_list_E.
constexpr std::string_view kChassis = R"java(package java.game.parts.bodypart;

import java.lang.*;
import java.util.resource.*;
import java.game.parts.*;

// The root of a car: every other part is installed on it or below it.
public class Chassis extends Part
{
	public String	make;
	public String	model;
	public int	stockCount;
	public int	installedCount;
	public int	updates;

	public int[]	stock_parts_list_E = new int[4];
	public int[]	stock_parts_list_RGear_suspensions = new int[4];
	public int[]	stock_parts_list_RGear_springs = new int[4];
	public int[]	stock_parts_list_RGear_shocks = new int[4];
	public int[]	stock_parts_list_RGear_brakes = new int[4];
	public int[]	stock_parts_list_RGear_tyres = new int[4];

	public Chassis()
	{
	}

	public Chassis( int id )
	{
	}

	public native float getMass();
	public native Vector3 getCM();

	public void addStockParts()
	{
	}

	public void addPart( int type )
	{
		stockCount++;
	}

	// Told by the engine for every part that joins or leaves the car.
	public void addpart( Part part )
	{
		installedCount++;
	}

	public void rempart( Part part )
	{
		installedCount--;
	}

	public void forceUpdate()
	{
		updates++;
	}
}
)java";

// One small class per part kind; the engine reads a kind from the name a
// part's class extends.
std::string kindClass(std::string_view package, std::string_view name, std::string_view base,
                      std::string_view fields) {
    // Placeholders are positional: {0} package, {1} class name (used three times), {2} base, {3}
    // fields. Java's own braces are doubled so std::format leaves single braces. The fields are
    // inserted as given, so each one needs its own tab and trailing newline; empty fields leave a
    // blank line. For example kindClass("rgearpart", "Spring", "Part", "\tpublic float\tforce;\n")
    // gives class Spring in package java.game.parts.rgearpart with one float field, force.
    return std::format(R"java(package java.game.parts.{0};

import java.lang.*;
import java.game.parts.*;

public class {1} extends {2}
{{
{3}
	public {1}()
	{{
	}}

	public {1}( int id )
	{{
	}}
}}
)java",
                       package, name, base, fields);
}

// Bore and stroke are in metres, as the Engine's values show (0.0825 for 82.5 mm). Engine replaces
// every default given here except maxRPM and the result fields, which stay unset.
constexpr std::string_view kDynoData = R"java(package java.game.parts;

import java.lang.*;

// What an engine is made of, and the torque and power it gives: calcDyno
// fills the table from these fields.
public class DynoData
{
	public float	cylinders = 4;
	public float	Vmin = 0.00005;
	public float	bore = 0.082;
	public float	stroke = 0.09;
	public float	RPM_limit = 7000;
	public float	maxRPM;
	public float	Displacement, Compression, maxTorque, RPM_maxTorque, maxHP, RPM_maxHP;

	public DynoData()
	{
	}

	public native void newNative();
	public native void deleteNative();
	public native int calcDyno( float size );
	public native float getTorque( float rpm, float x );
	public native float getHP( float rpm, float x );
}
)java";

// Width is in metres, rim_diameter in inches and aspect_ratio in percent; RoadTyre mixes all three
// to find the radius. HUF2USD returns its argument unchanged. clampTo returns lo below the range,
// hi above it, and x otherwise.
constexpr std::string_view kTyre = R"java(package java.game.parts.rgearpart.reciprocatingrgearpart;

import java.lang.*;
import java.game.parts.*;

// A tyre: its size and grip go into the wheel record of its corner.
public class Tyre extends Part
{
	public String	name_prefix;
	public String	tyre_size_label;
	public float	value;
	public float	width = 0.195;
	public float	rim_diameter = 15;
	public float	aspect_ratio = 60;
	public float	grip = 1.0;

	public Tyre()
	{
	}

	public Tyre( int id )
	{
	}

	public native WheelRef getWheel();
	public native int getWheelID();

	public float Inch2Meter( float x )
	{
		return x * 0.0254;
	}

	public float HUF2USD( float x )
	{
		return x;
	}

	public float clampTo( float x, float lo, float hi )
	{
		if( x < lo )
			return lo;
		if( x > hi )
			return hi;
		return x;
	}
}
)java";

// Only natives; Tyre.getWheel returns one, and RoadTyre calls setRadius, setWidth and setFriction
// on it.
constexpr std::string_view kWheelRef = R"java(package java.game.parts;

import java.lang.*;

// The engine's record of one wheel: tyre size, grip and suspension.
public class WheelRef
{
	public WheelRef()
	{
	}

	public native void setRadius( float radius );
	public native void setWidth( float width );
	public native void setRollRes( float resistance );
	public native void setFriction( float friction );
	public native void setStiffness( float stiffness );
	public native void setMaxLoad( float load );
	public native void setPacejka( int i, float value );
}
)java";

// The Rovuda's chassis: its stock parts as the garage lists them.
constexpr std::string_view kRovuda = R"java(package java.game.cars;

import java.lang.*;
import java.game.parts.*;
import java.game.parts.bodypart.*;

// The Rovuda: a four-door saloon with a 1.9 litre engine at the front and rear drive.
public class Rovuda extends Chassis
{
	public Rovuda( int id )
	{
		make = "Velk";
		model = "Rovuda";
	}

	public void addStockParts()
	{
		addPart( cars.racers.Rovuda:0x0101r );
		addPart( cars.racers.Rovuda:0x0111r );
		addPart( cars.racers.Rovuda:0x0140r );

		stock_parts_list_E[0] = cars.racers.Rovuda:0x0110r;
		stock_parts_list_E[1] = cars.racers.Rovuda:0x0112r;

		stock_parts_list_RGear_suspensions[0] = cars.racers.Rovuda:0x0120r;
		stock_parts_list_RGear_suspensions[1] = cars.racers.Rovuda:0x0120r;
		stock_parts_list_RGear_suspensions[2] = cars.racers.Rovuda:0x0121r;
		stock_parts_list_RGear_suspensions[3] = cars.racers.Rovuda:0x0121r;
		stock_parts_list_RGear_springs[0] = cars.racers.Rovuda:0x0122r;
		stock_parts_list_RGear_springs[1] = cars.racers.Rovuda:0x0122r;
		stock_parts_list_RGear_springs[2] = cars.racers.Rovuda:0x0122r;
		stock_parts_list_RGear_springs[3] = cars.racers.Rovuda:0x0122r;
		stock_parts_list_RGear_shocks[0] = cars.racers.Rovuda:0x0123r;
		stock_parts_list_RGear_shocks[1] = cars.racers.Rovuda:0x0123r;
		stock_parts_list_RGear_shocks[2] = cars.racers.Rovuda:0x0123r;
		stock_parts_list_RGear_shocks[3] = cars.racers.Rovuda:0x0123r;
		stock_parts_list_RGear_brakes[0] = cars.racers.Rovuda:0x0124r;
		stock_parts_list_RGear_brakes[1] = cars.racers.Rovuda:0x0124r;
		stock_parts_list_RGear_brakes[2] = cars.racers.Rovuda:0x0124r;
		stock_parts_list_RGear_brakes[3] = cars.racers.Rovuda:0x0124r;
		stock_parts_list_RGear_tyres[0] = cars.racers.Rovuda:0x0131r;
		stock_parts_list_RGear_tyres[1] = cars.racers.Rovuda:0x0131r;
		stock_parts_list_RGear_tyres[2] = cars.racers.Rovuda:0x0131r;
		stock_parts_list_RGear_tyres[3] = cars.racers.Rovuda:0x0131r;
	}
}
)java";

// Block, written by kindClass in rovudaScripts, declares dynodata, rpm_idle = 900 and RPM_limit =
// 6500. This constructor sets the limit both on the block and on its DynoData. The settings give a
// swept volume of 4 × π/4 × 0.0825² × 0.088 ≈ 0.00188 m³, the 1.9 litres of the name.
constexpr std::string_view kEngine = R"java(package java.game.cars;

import java.lang.*;
import java.game.parts.*;
import java.game.parts.enginepart.*;

// The Rovuda's 1.9 litre inline four: 82.5 mm bore, 88 mm stroke.
public class Engine extends Block
{
	public Engine( int id )
	{
		dynodata = new DynoData();
		dynodata.cylinders = 4;
		dynodata.Vmin = 0.000052;
		dynodata.bore = 0.0825;
		dynodata.stroke = 0.088;
		dynodata.RPM_limit = 6800;
		rpm_idle = 850;
		RPM_limit = 6800;
	}
}
)java";

// force, wheelID and the_car are fields of the Suspension kind class. Slots 221 + wheelID and 231
// + wheelID are placed 0.31 up with no rotation, the second also 0.09 along z.
constexpr std::string_view kFrontSuspension = R"java(package java.game.cars;

import java.lang.*;
import java.game.parts.*;
import java.game.parts.rgearpart.*;

// MacPherson strut: it moves the spring and shock tops of its corner.
public class FrontSuspension extends Suspension
{
	public FrontSuspension( int id )
	{
		force = 48000;
		the_car.setSlotPos( 221 + wheelID, new Vector3( 0, 0.31, 0 ), null );
		the_car.setSlotPos( 231 + wheelID, new Vector3( 0, 0.31, 0.09 ), null );
	}
}
)java";

// Compared with the front: force 42000 instead of 48000, and both slots placed 0.29 up instead of
// 0.31.
constexpr std::string_view kRearSuspension = R"java(package java.game.cars;

import java.lang.*;
import java.game.parts.*;
import java.game.parts.rgearpart.*;

// Trailing arm: a softer rear.
public class RearSuspension extends Suspension
{
	public RearSuspension( int id )
	{
		force = 42000;
		the_car.setSlotPos( 221 + wheelID, new Vector3( 0, 0.29, 0 ), null );
		the_car.setSlotPos( 231 + wheelID, new Vector3( 0, 0.29, 0.09 ), null );
	}
}
)java";

// A Rovuda part class deriving from a part kind, with constant settings.
std::string rovudaPart(std::string_view name, std::string_view imports, std::string_view base,
                       std::string_view settings) {
    // The imports are placed as given, so each needs a trailing newline, as the constants in
    // rovudaScripts have. The settings go straight before "\t}}", so each settings line needs its
    // own two tabs and newline; empty settings leave an empty constructor.
    return std::format(R"java(package java.game.cars;

import java.lang.*;
import java.game.parts.*;
{0}
public class {1} extends {2}
{{
	public {1}( int id )
	{{
{3}	}}
}}
)java",
                       imports, name, base, settings);
}

}  // namespace

// Each kind source goes under its package's folder: package "rgearpart" goes to rgearpart/src/,
// and Tyre, in rgearpart.reciprocatingrgearpart, goes one level deeper. The Rovuda's own classes
// all go to one scripts/src folder.
std::vector<ForgedFile> rovudaScripts() {
    const std::string partsFolder = "system/scripts/game/parts/";
    // These lines end in plain "\n" like the raw strings, because every source passes through crlf
    // before it is stored.
    const std::string rgear = "import java.game.parts.rgearpart.*;\n";
    const std::string body = "import java.game.parts.bodypart.*;\n";
    const std::string enginePart = "import java.game.parts.enginepart.*;\n";
    const std::string tyrePart = "import java.game.parts.rgearpart.reciprocatingrgearpart.*;\n";
    std::vector<ForgedFile> files = {
        textFile(partsFolder + "src/Part.java", crlf(kPart)),
        textFile(partsFolder + "src/DynoData.java", crlf(kDynoData)),
        textFile(partsFolder + "src/WheelRef.java", crlf(kWheelRef)),
        textFile(partsFolder + "bodypart/src/Chassis.java", crlf(kChassis)),
        textFile(partsFolder + "bodypart/src/BodyPart.java", crlf(kindClass("bodypart", "BodyPart", "Part", ""))),
        textFile(partsFolder + "enginepart/src/Block.java",
                 crlf(kindClass("enginepart", "Block", "Part",
                                "\tpublic DynoData\tdynodata;\n\tpublic float\trpm_idle = 900;\n"
                                "\tpublic float\tRPM_limit = 6500;\n"))),
        textFile(partsFolder + "enginepart/src/Transmission.java",
                 crlf(kindClass("enginepart", "Transmission", "Part", "\tpublic float\tend_ratio = 1;\n\tpublic float[]\tratio = new float[8];\n"))),
        textFile(partsFolder + "enginepart/src/FuelTank.java",
                 crlf(kindClass("enginepart", "FuelTank", "Part", "\tpublic float\tcapacity;\n"))),
        textFile(partsFolder + "rgearpart/src/Suspension.java",
                 crlf(kindClass("rgearpart", "Suspension", "Part",
                                "\tpublic float\tforce;\n\tpublic int\twheelID;\n\tpublic Part\tthe_car;\n"))),
        textFile(partsFolder + "rgearpart/src/Spring.java",
                 crlf(kindClass("rgearpart", "Spring", "Part", "\tpublic float\tforce;\n"))),
        textFile(partsFolder + "rgearpart/src/ShockAbsorber.java",
                 crlf(kindClass("rgearpart", "ShockAbsorber", "Part", "\tpublic float\tdamping;\n"))),
        textFile(partsFolder + "rgearpart/src/Brake.java",
                 crlf(kindClass("rgearpart", "Brake", "Part", "\tpublic float\tbrake_force;\n"))),
        textFile(partsFolder + "rgearpart/src/Wheel.java",
                 crlf(kindClass("rgearpart", "Wheel", "Part", "\tpublic float\tradius;\n"))),
        textFile(partsFolder + "rgearpart/reciprocatingrgearpart/src/Tyre.java", crlf(kTyre)),
    };
    const std::string scripts = std::string(kRovudaFolder) + "/scripts/src/";
    // The name gives the file name only; the class name comes from the text, so the two must
    // agree. Every name here matches a script class that rovudaPack's entries reference.
    const auto rovuda = [&](std::string_view name, std::string text) {
        files.push_back(textFile(scripts + std::string(name) + ".java", crlf(text)));
    };
    rovuda("Rovuda", std::string(kRovuda));
    rovuda("Engine", std::string(kEngine));
    rovuda("FrontSuspension", std::string(kFrontSuspension));
    rovuda("RearSuspension", std::string(kRearSuspension));
    rovuda("Shell", rovudaPart("Shell", body, "BodyPart", ""));
    rovuda("Hood", rovudaPart("Hood", body, "BodyPart", ""));
    rovuda("DoorLeft", rovudaPart("DoorLeft", body, "BodyPart", ""));
    rovuda("DoorRight", rovudaPart("DoorRight", body, "BodyPart", ""));
    rovuda("BumperFront", rovudaPart("BumperFront", body, "BodyPart", ""));
    rovuda("BumperRear", rovudaPart("BumperRear", body, "BodyPart", ""));
    rovuda("Roof", rovudaPart("Roof", body, "BodyPart", ""));
    rovuda("SteeringWheel", rovudaPart("SteeringWheel", body, "BodyPart", ""));
    rovuda("Tank", rovudaPart("Tank", enginePart, "FuelTank", "\t\tcapacity = 50;\n"));
    // Transmission makes ratio an array of eight; only ratio[1] is set, and the other seven keep
    // Java's default of 0.
    rovuda("Gearbox", rovudaPart("Gearbox", enginePart, "Transmission",
                                 "\t\tend_ratio = 3.9;\n\t\tratio[1] = 3.6;\n"));
    rovuda("CoilSpring", rovudaPart("CoilSpring", rgear, "Spring", "\t\tforce = 46000;\n"));
    rovuda("Shock", rovudaPart("Shock", rgear, "ShockAbsorber", "\t\tdamping = 3600;\n"));
    rovuda("DiscBrake", rovudaPart("DiscBrake", rgear, "Brake", "\t\tbrake_force = 1300;\n"));
    // This radius of 0.2 is separate from the one the tyre sets on the wheel record below.
    rovuda("AlloyWheel", rovudaPart("AlloyWheel", rgear, "Wheel", "\t\tradius = 0.2;\n"));
    // The radius is half the rim plus the sidewall: 15 × 0.0254 / 2 + 0.195 × 60 / 100 = 0.1905 +
    // 0.117 = 0.3075 m. getWheel() is called again for each setter.
    rovuda("RoadTyre", rovudaPart("RoadTyre", tyrePart, "Tyre",
                                  "\t\tname_prefix = \"Velk\";\n\t\ttyre_size_label = \"195/60 R15\";\n"
                                  "\t\tgetWheel().setRadius( Inch2Meter( rim_diameter ) / 2 + width * aspect_ratio / 100 );\n"
                                  "\t\tgetWheel().setWidth( width );\n\t\tgetWheel().setFriction( 1.05 );\n"));
    // The list holds 14 shared sources followed by 19 Rovuda sources.
    return files;
}

}  // namespace velk::forge
