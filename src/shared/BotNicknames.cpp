#include "src/shared/BotNicknames.h"

namespace Zorvane::GameKit {

const std::array<std::string_view, 105>& BotNicknamesTable() {
    static constexpr std::array<std::string_view, 105> kNicknames = {
        "FluffyTurnip", "SleepyBadger",  "MossyPebble",  "LuckyClover42",  "CrispyWaffle",   "RustyRake",
        "WobblyGnome",  "DizzyRadish",   "ZippyOtter",   "SoggyParsnip",   "BouncyAcorn",    "ChunkyPumpkin",
        "BreezyMeadow", "SneakyFerret",  "JollyGoose",   "WittyBeetle",    "NiftyTrowel",    "ClumsyHedgehog",
        "CozyKettle",   "PeppyRadish",   "QuirkyWalrus", "SnappyTadpole",  "ToastyMuffin",   "GiddyLlama",
        "FuzzyWombat",  "SaltyPretzel",  "SpicyNoodle",  "SunnySparrow",   "MistyPinecone",  "GustyHaystack",
        "MuddyBoots77", "StormyLantern", "SparkyShovel", "LazyMarmot",     "BraveCabbage",   "SwiftCricket",
        "HumbleToad",   "NoisyBucket",   "OddPancake",   "BoldLemur",      "Mower_Maniac",   "Grass_Gobbler",
        "HayRider_5",   "BarnOwl88",     "ZoomSnail",    "CloverCrusher",  "xX_Hopper_Xx",   "FieldMouse_3",
        "Tractor_Tess", "PuddleStomper", "Acorn_Andy",   "CaptainCompost", "Sir_Mowsalot",   "SproutScout",
        "BumbleBuzz",   "TurnipTornado", "RadishRocket", "ParsnipPilot",   "CarrotCruncher", "PotatoPatrol",
        "BeetBandit",   "CabbageChief",  "PeaPodPirate", "OnionOracle",    "LeekLegend",     "KaleKnight",
        "SoilSurfer",   "DewDrop_11",    "MorningFrost", "TwigSnapper",    "PebbleSkipper",  "MapleMuncher",
        "OatmealOtis",  "Nibblet_404",   "Wigglefern",   "FernWhisper",    "QuackyQuinn",    "HonkHonk_12",
        "MooMooMabel",  "OinkyOllie",    "BaaBaaBetty",  "EggCellent",     "Yolkster",       "HayWire_X",
        "RowdyRooster", "PlowPal",       "SeedSlinger",  "BlossomBolt",    "ThistleThump",   "NettleNudge",
        "BrambleBeak",  "Gravel_Gus",    "CobbleKnees",  "PuffinPaws",     "SquashSquire",   "MintyMoss",
        "CloudCarrot",  "RainbowRadish", "TumbleTuft",   "WillowWisp",     "ZuzuZest",       "HedgeHog_21",
        "ZippyOtter",   "BarleyBaron",   "HaystackHero",
    };
    return kNicknames;
}

}  // namespace Zorvane::GameKit
