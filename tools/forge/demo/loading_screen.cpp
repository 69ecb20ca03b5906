// The demo's loading screen, forged only into the loading screen variant of
// the demo game: with it the engine starts the game in loading screen mode,
// running the screen beside the start-up script.
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

constexpr std::string_view kLoadingScreen = R"java(package java.render;

import java.lang.*;

// Shown while the game starts: it wakes with every frame of the engine and
// ends once the start-up says loading is over.
public class LoadingScreen
{
	public int	init;
	public int	waitForUser;
	public float	waitForUserTimeLimit;
	public Object	loadingDialog;
	public Thread	flashTextThread;
	public Thread	fadeThread;
	public Object	termSig;

	public void run()
	{
		int frames = 0;
		while( System.isLoading() )
		{
			Frontend.render.wait();
			frames++;
		}
		System.log( "Loading screen: done after " + frames + " frames" );
	}
}
)java";

constexpr std::string_view kFrontend = R"java(package java.render;

import java.lang.*;

// The front end's shared resources: fonts and menu sounds.
public class Frontend
{
	public static int	largeFont;
	public static int	smallFont;
	public static int	SFX_OK;
	public static int	SFX_MENU_MOVE;

	public static void setFonts()
	{
		largeFont = 1;
		smallFont = 2;
		SFX_OK = 21;
		SFX_MENU_MOVE = 22;
		System.log( "Frontend: fonts set" );
	}
}
)java";

}  // namespace

std::vector<ForgedFile> demoLoadingScreenScripts() {
    return {
        textFile("system/scripts/render/src/LoadingScreen.java", kLoadingScreen),
        textFile("system/scripts/render/src/Frontend.java", kFrontend),
    };
}

}  // namespace velk::forge
