// The release notes the page ships with, one entry per minor release, and the
// rules around them: how two version texts compare, what is new for the
// running version since the one the user last saw, and what to greet the user
// with once a save is open.

export interface ReleaseItem {
  title: string;
  body: string;
}

export interface ReleaseNotes {
  /** Always with patch 0. */
  version: string;
  items: readonly ReleaseItem[];
}

const item = (title: string, body: string): ReleaseItem => ({ title, body });

export const RELEASE_NOTES: readonly ReleaseNotes[] = [
  {
    version: "1.5.0",
    items: [
      item(
        "Hide CA and PA",
        "A new switch in Settings › Scouting shows ability and potential as stars, on FM's own scale, for players and staff. Lists sort and filter by stars, and estimates of future ability stay hidden too.",
      ),
      item(
        "Grades, like FM's scouts",
        "With CA and PA hidden, Needs, Try in XI and Best for my XI give each signing a grade from A+ (Priority) to D (Last resort), worked out the same way every time. Role ratings show as stars.",
      ),
      item(
        "Hide hidden attributes",
        "A second switch leaves out what FM never shows, such as consistency and injury proneness. The player card says what a scout would instead, and the personality stays.",
      ),
      item(
        "Find more players with this profile",
        "Under Plays most like him on the Stats tab: the 25 players whose stats are shaped most like his, close to his level by default, with an age limit and his own club left out.",
      ),
      item("Steam Cloud saves", "Saves you keep in Steam Cloud now show on the start screen beside your usual ones."),
    ],
  },
  {
    version: "1.4.0",
    items: [
      item(
        "Ready for FM 27.1",
        "Saves from FM27's 27.1 update load again. The update changed how each club's finances are stored, which Quorvane 1.3 can't read.",
      ),
      item(
        "What your XI needs",
        "My squad has a Needs tab: your XI on a pitch, with the best signing for each slot who would beat the starter. Choose players you can afford, players who would join, or anyone, and More opens that slot's search.",
      ),
      item(
        "Contract advice",
        "A Contracts tab says who to renew, give a short deal, loan out or let go, with the reason for each, plus the wages you would free and the value at risk. Young players are judged on their likely CA at 24.",
      ),
      item(
        "Since your last load",
        "After you load the same career again, Quorvane says what changed: CA rises and falls, prospects ready for the squad, the youth intake, contracts, injuries, and moves of players on your shortlists. See them in My squad › Changes.",
      ),
      item(
        "Share as image",
        "Share on any player card makes a picture of him to post or send: square or wide, with or without CA and PA. Copy it or save it as a PNG.",
      ),
    ],
  },
  {
    version: "1.3.0",
    items: [
      item(
        "Updates from inside Quorvane",
        "Quorvane now checks for new versions when it starts and every few hours. When one is out, a notice says so, and Update and restart installs it for you. It never updates in the middle of loading a save.",
      ),
      item(
        "Squad depth, now and ahead",
        "My squad has a Depth tab: each position now and over the next three seasons, as contracts end, against your XI's starter level. Gaps link straight to a search for that position.",
      ),
      item("Squad profile", "A Profile tab charts who plays by age, and a wage ladder shows who earns a lot but barely plays."),
      item(
        "Home-grown",
        "A Home-grown tab counts your club-trained and nation-trained players, using FM's own marks from the save, and lists under 21s who aren't home-grown yet.",
      ),
      item("Try in XI", "On any player card: where he'd start in your best XI, who drops out and how much the XI improves."),
      item(
        "Best for my XI",
        "A quick switch in Players: everyone who would start in your XI, sorted by how much they beat the player in their best slot.",
      ),
      item(
        "Value for money",
        "Another quick switch: this season's output against what each player's league pays for it, with bargains first and a chart of the search.",
      ),
    ],
  },
  {
    version: "1.2.0",
    items: [
      item(
        "Season stats on the player card",
        "A Stats tab with this season's stats per 90 minutes, each as a percentile against players in the same position: in their league, the top leagues or their own squad. Shown as a pizza, as bars, or as a scatter and spread, with a verdict and what stands out.",
      ),
      item(
        "Plays most like him",
        "The Stats tab lists the three players whose stats are shaped most like the player's, from anywhere in the database.",
      ),
      item(
        "Compare players",
        "Two to four players side by side: an overlaid radar and every stat, with the best of them marked. Open it from a player card, the Stats tab or a right-click in the list, and swap anyone out.",
      ),
      item(
        "Stats in the players list",
        "Any stat as a column with its percentile, sorted from its heading. Filters has a Stats tab with ranges and Top performers, such as the top 20% for progressive passes among DMs.",
      ),
      item(
        "Last season, from now on",
        "When a player's season ends, Quorvane keeps their stats, so the Stats tab can show last season too.",
      ),
      item(
        "Load your save again once",
        "Stats need your save loaded again in this version (saving in FM is enough). Searches that read every player are quicker afterwards too.",
      ),
    ],
  },
  {
    version: "1.1.0",
    items: [
      item(
        "My squad",
        "Your club's players in their own section, by team as FM names them (First Team, U21, U18), with loanees either way and a team filter.",
      ),
      item("Attributes as columns", "Add any attribute from Columns, grouped as in FM, and click its heading to sort by it."),
      item(
        "Can approach to sign",
        "Find players on youth, amateur or non-contract terms, and contracts close enough to their end for a pre-contract, using FM's own rules for your club.",
      ),
      item(
        "PA they can still reach",
        "FM stops developing outfield players at 27 and goalkeepers at 29. A PA they can no longer reach shows with an asterisk, and a Development column says how far each player can still go.",
      ),
      item(
        "Better and Similar use CA",
        "From the club page, Better asks for at least the starter's CA, and Similar keeps to players close in CA.",
      ),
      item("Copy a name", "A copy button beside each name on the player and staff cards, ready to paste into FM's search."),
    ],
  },
];

/** The first three parts of a version text as whole numbers; a part that is not a number, or is missing, reads 0. */
export function versionParts(version: string): [number, number, number] {
  const parts = String(version).split(".");
  const read = (i: number) => {
    const p = parts[i];
    return p !== undefined && /^\d+$/.test(p) ? Number(p) : 0;
  };
  return [read(0), read(1), read(2)];
}

/** Negative when a is older than b, 0 when they are the same version, positive when a is newer. */
export function compareVersions(a: string, b: string): number {
  const x = versionParts(a);
  const y = versionParts(b);
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i]! < y[i]! ? -1 : 1;
  return 0;
}

/** The version cut to major.minor: 1.5.3 gives 1.5. */
export function minorVersion(version: string): string {
  const [major, minor] = versionParts(version);
  return `${major}.${minor}`;
}

/**
 * The items new in `running` for a user who last saw `seen`: those of every
 * release after `seen` up to `running`, newest release first. A first start
 * (nothing seen), the same version and any version up to 1.0.0 give nothing.
 */
export function whatsNew(running: string, seen: string, notes: readonly ReleaseNotes[] = RELEASE_NOTES): ReleaseItem[] {
  if (seen === "" || seen === running || compareVersions(running, "1.0.0") <= 0) return [];
  return notes
    .filter((n) => versionParts(n.version)[2] === 0 && compareVersions(n.version, seen) > 0 && compareVersions(n.version, running) <= 0)
    .sort((a, b) => compareVersions(b.version, a.version))
    .flatMap((n) => n.items);
}

export interface Greeting {
  /** What is new, shown first; empty for nothing. */
  whatsNew: ReleaseItem[];
  /** The welcome dialog, after what is new. */
  welcome: boolean;
  /** The version to store as seen, or null to store nothing. */
  storeSeen: string | null;
}

/**
 * What to greet the user with once a save is open, from the running version
 * (null when the shell could not say) and the two settings as the host keeps them.
 */
export function greeting(running: string | null, settings: { showWelcome?: unknown; whatsNewSeen?: unknown }): Greeting {
  const seen = typeof settings.whatsNewSeen === "string" ? settings.whatsNewSeen : "";
  const welcome = settings.showWelcome === true;
  if (running === null) return { whatsNew: [], welcome, storeSeen: null };
  return { whatsNew: whatsNew(running, seen), welcome, storeSeen: seen === running ? null : running };
}
