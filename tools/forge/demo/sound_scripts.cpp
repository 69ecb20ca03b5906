// The demo's sound scripts: a jukebox that chooses the menu's music set,
// plays a front-end effect and tells the console which track plays once
// the player knows its title.
#include "tools/forge/demo/sound_scripts.h"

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

}  // namespace

std::vector<ForgedFile> demoSoundScripts() {
    return {textFile("sl/scripts/game/src/Jukebox.java", crlf(kJukebox))};
}

}  // namespace velk::forge
