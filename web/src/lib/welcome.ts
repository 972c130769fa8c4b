// The welcome's tour: six spots on a pitch, each a word placed across and down
// the pitch (per cent) with a title and a body. "Next" follows this order and
// comes back to the first after the last; the tour opens on Gems.

export type SpotId = "search" | "recruit" | "gems" | "wonderkids" | "similar" | "export";

export interface WelcomeSpot {
  id: SpotId;
  word: string;
  across: number;
  down: number;
  title: string;
  body: string;
}

export const WELCOME_SPOTS: readonly WelcomeSpot[] = [
  {
    id: "search",
    word: "Search",
    across: 50,
    down: 86,
    title: "Say who you want",
    body: "Your search reads as a sentence. Click any part to change it, or open All filters for everything else, down to individual attributes.",
  },
  {
    id: "recruit",
    word: "Recruiting for",
    across: 26,
    down: 64,
    title: "See who would come",
    body: "Open Recruiting for and choose a club, then Transfer or Loan. The table shows how likely each player is to be interested. These are Quorvane's estimates, so check in FM before you bid.",
  },
  {
    id: "gems",
    word: "Gems",
    across: 76,
    down: 64,
    title: "Gems rate a player for your club",
    body: "Up to five gems for each role, under Best roles on the player card. They compare a player's role score with your own squad, so the same player earns more gems at a smaller club.",
  },
  {
    id: "wonderkids",
    word: "Wonderkids",
    across: 50,
    down: 40,
    title: "Find the next one",
    body: "Wonderkids picks out young players with high potential. At 24 estimates how good a player is likely to be by then, and the Outlook tab on the player card shows how that's worked out.",
  },
  {
    id: "similar",
    word: "Similar players",
    across: 27,
    down: 15,
    title: "Find the cheaper version",
    body: "Open a player you like and choose Find similar players to see others who play the same way.",
  },
  {
    id: "export",
    word: "Export to FM",
    across: 74,
    down: 15,
    title: "Take your list into FM",
    body: "Make a list of your targets and choose Export to FM.",
  },
];

export const FIRST_SPOT: SpotId = "gems";

export function spotOf(id: SpotId): WelcomeSpot {
  return WELCOME_SPOTS.find((s) => s.id === id) ?? WELCOME_SPOTS[0]!;
}

/** The spot after `id`; after the last comes the first. */
export function nextSpot(id: SpotId): WelcomeSpot {
  const at = WELCOME_SPOTS.findIndex((s) => s.id === id);
  return WELCOME_SPOTS[(at + 1) % WELCOME_SPOTS.length]!;
}

/** The line under the welcome's heading, naming the manager's club when the save has one. */
export function welcomeLine(clubName: string | null | undefined): string {
  const line = "Quorvane only reads your save. It never changes it.";
  return clubName ? `${clubName} is loaded. ${line}` : line;
}
