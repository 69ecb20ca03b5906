// The demo's sound scripts: a jukebox that chooses the menu's music set,
// plays a front-end effect and tells the console which track plays once
// the player knows its title.
#include "tools/forge/demo/sound_scripts.h"

#include "engine/data/rpak_writer.h"

namespace velk::forge {
namespace {

constexpr std::string_view kJukebox = R"java(package java.game;

import java.lang.*;
import java.sound.*;
import java.util.resource.*;

// Chooses the music set of the game's state and reports the track playing.
public class Jukebox extends GameType
{
	public String	reported;
	public int	checks;

	public Jukebox( GameRef world )
	{
		createNativeInstance( world, 0, null, "jukebox" );
		setEventMask( 128 );  // timers
		Sound.changeMusicSet( Sound.MUSIC_SET_MENU );
		System.log( "music: " + Sound.getTotalTracks() + " tracks in the menu set" );
		reported = "";
		// The horn of the sound pack, once, where the car stands.
		SfxRef horn = new SfxRef( sound:0x0015r );
		horn.load();  // reads its pack
		int voice = horn.nplay( new Vector3( 0.0, 0.0, 6.0 ), 5.0, 1.0, 0.8, 0, 0 );
		if( voice > 0 )
			System.log( "sound: horn playing" );
		addTimer( 1.0, 1 );
	}

	// The driving set, when the player takes the wheel.
	public static void driving()
	{
		Sound.changeMusicSet( Sound.MUSIC_SET_DRIVING );
	}

	// The title comes from the track's tag once the player has read it.
	public void handleEvent( GameRef source, int type, int parameter )
	{
		String title = Sound.getTrackTitle();
		if( title != null && title != reported )
		{
			reported = title;
			System.log( "music: now playing " + title );
		}
		checks++;
		if( checks < 30 )
			addTimer( 1.0, 1 );
	}
}
)java";

// Effects the scripts play: a resource whose sourcefile is a sample.
constexpr std::string_view kSfxRef = R"java(package java.util.resource;

import java.lang.*;

// A sound effect resource the scripts play at a place or everywhere.
public class SfxRef extends ResourceRef
{
	public SfxRef()
	{
	}

	public SfxRef( int id )
	{
		set( id );
	}

	public native int nplay( Vector3 position, float distance, float pitch, float volume, int flags, int key );
	public native void stop( int voice );
}
)java";

// sound.rpk: the horn (resource 21, the id the game's horn uses) and the
// demo engine's samples with the distances their voices carry over.
std::vector<std::uint8_t> soundPack() {
    // Sound entries have no type the engine interprets; they are found by id.
    constexpr std::uint8_t kSoundEntry = 9;
    const auto sound = [](std::uint32_t id, std::string alias, std::string_view properties) {
        return RpakDraftEntry{0, id, kSoundEntry, 0, std::move(alias), std::nullopt, propertyPayload(properties)};
    };
    RpakDraft draft;
    draft.entries = {
        sound(0x0015, "horn", "sourcefile sound/horn/horn_01.wav\r\nmindist 3\r\nmaxdist 80\r\n"),
        sound(0x0100, "demo_idle", "sourcefile sound/engine/demo_idle_900.wav\r\n"),
        sound(0x0101, "demo_mid", "sourcefile sound/engine/demo_mid_3000.wav\r\n"),
        sound(0x0102, "demo_high", "sourcefile sound/engine/demo_high_5500.wav\r\nmindist 3\r\n"),
        sound(0x0103, "demo_exhaust", "sourcefile sound/engine/demo_exhaust_2000.wav\r\nmaxdist 80\r\n"),
    };
    return writeRpak(draft);
}

}  // namespace

std::vector<ForgedFile> demoSoundScripts() {
    return {
        textFile("sl/scripts/game/src/Jukebox.java", crlf(kJukebox)),
        textFile("system/scripts/util/resource/src/SfxRef.java", crlf(kSfxRef)),
        {"sound.rpk", soundPack()},
    };
}

}  // namespace velk::forge
