// Player and staff attribute groups with their short headings and labels, and the values
// that "hide hidden attributes" takes away.
import { keyWords } from "./words";

export interface AttributeGroup {
  name: string;
  keys: readonly string[];
}

const group = (name: string, entries: [string, string][]) => ({ name, entries });

const PLAYER_GROUPS = [
  group("Technical", [
    ["corners", "Cor"], ["crossing", "Cro"], ["dribbling", "Dri"], ["finishing", "Fin"], ["first_touch", "Fir"],
    ["free_kick_taking", "Fre"], ["heading", "Hea"], ["long_shots", "Lon"], ["long_throws", "L Th"],
    ["marking", "Mar"], ["passing", "Pas"], ["penalty_taking", "Pen"], ["tackling", "Tck"], ["technique", "Tec"],
  ]),
  group("Mental", [
    ["aggression", "Agg"], ["anticipation", "Ant"], ["bravery", "Bra"], ["composure", "Cmp"],
    ["concentration", "Cnt"], ["decisions", "Dec"], ["determination", "Det"], ["flair", "Fla"],
    ["leadership", "Ldr"], ["off_the_ball", "OtB"], ["positioning", "Pos"], ["teamwork", "Tea"],
    ["vision", "Vis"], ["work_rate", "Wor"],
  ]),
  group("Physical", [
    ["acceleration", "Acc"], ["agility", "Agi"], ["balance", "Bal"], ["jumping_reach", "Jum"],
    ["natural_fitness", "Nat"], ["pace", "Pac"], ["stamina", "Sta"], ["strength", "Str"],
  ]),
  group("Goalkeeping", [
    ["aerial_reach", "Aer"], ["command_of_area", "Cmd"], ["communication", "Com"], ["eccentricity", "Ecc"],
    ["handling", "Han"], ["kicking", "Kic"], ["one_on_ones", "1v1"], ["punching", "Pun"], ["reflexes", "Ref"],
    ["rushing_out", "TRO"], ["throwing", "Thr"],
  ]),
  group("Hidden", [
    ["consistency", "Cons"], ["dirtiness", "Dirt"], ["important_matches", "Imp"], ["injury_proneness", "Inj"],
    ["versatility", "Vers"],
  ]),
] as const;

export const HIDDEN_GROUP = "Hidden";
export const PERSONALITY_GROUP = "Personality";

export const HIDDEN_KEYS = ["consistency", "dirtiness", "important_matches", "injury_proneness", "versatility"] as const;
export const PERSONALITY_KEYS = [
  "adaptability", "ambition", "controversy", "loyalty", "pressure", "professionalism", "sportsmanship", "temperament",
] as const;

/** Every value that hide hidden attributes removes: the five Hidden keys and the eight personality keys. */
export const HIDDEN_VALUE_KEYS: ReadonlySet<string> = new Set<string>([...HIDDEN_KEYS, ...PERSONALITY_KEYS]);

const SHORT_HEADINGS: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries(PLAYER_GROUPS.flatMap((g) => g.entries.map(([k, s]) => [k, s]))),
);

/** The player attribute groups in order; Technical, Mental, Physical, Goalkeeping, Hidden. */
export const PLAYER_ATTRIBUTE_GROUPS: readonly AttributeGroup[] = PLAYER_GROUPS.map((g) => ({
  name: g.name,
  keys: g.entries.map(([k]) => k),
}));

export const PERSONALITY_ATTRIBUTE_GROUP: AttributeGroup = { name: PERSONALITY_GROUP, keys: PERSONALITY_KEYS };

/**
 * The groups a picker or grouping offers. With hide hidden attributes the Hidden
 * group and the personality values are left out.
 */
export function playerAttributeGroups(opts: { hideHidden: boolean; withPersonality?: boolean }): AttributeGroup[] {
  const groups = [...PLAYER_ATTRIBUTE_GROUPS, ...(opts.withPersonality ? [PERSONALITY_ATTRIBUTE_GROUP] : [])];
  if (!opts.hideHidden) return groups.map((g) => ({ ...g }));
  return groups
    .filter((g) => g.name !== HIDDEN_GROUP && g.name !== PERSONALITY_GROUP)
    .map((g) => ({ ...g, keys: g.keys.filter((k) => !HIDDEN_VALUE_KEYS.has(k)) }));
}

export const STAFF_ATTRIBUTE_GROUPS: readonly AttributeGroup[] = [
  {
    name: "Coaching",
    keys: ["attacking", "defending", "fitness", "goalkeeping", "possession", "tactical", "technical", "set_pieces", "working_with_youngsters"],
  },
  { name: "Mental", keys: ["adaptability", "authority", "determination", "motivating", "people_management"] },
  {
    name: "Knowledge",
    keys: ["judging_player_ability", "judging_player_potential", "judging_staff_ability", "negotiating", "tactical_knowledge"],
  },
  { name: "Medical and analysis", keys: ["physiotherapy", "sports_science", "data_analysis"] },
];

/** The short labels of the staff attributes that have one; the rest read as words. */
export const STAFF_SHORT_LABELS: Readonly<Record<string, string>> = Object.freeze({
  working_with_youngsters: "Youngsters",
  judging_player_ability: "Judge ability",
  judging_player_potential: "Judge potential",
  judging_staff_ability: "Judge staff",
  people_management: "People mgmt",
  tactical_knowledge: "Tactical knowl.",
  sports_science: "Sports sci.",
  data_analysis: "Data analysis",
  set_pieces: "Set pieces",
});

export function staffAttributeLabel(key: string): string {
  return Object.prototype.hasOwnProperty.call(STAFF_SHORT_LABELS, key) ? STAFF_SHORT_LABELS[key]! : keyWords(key);
}

/** A column's short heading; keys without one read as words ("Set Pieces"). */
export function attributeHeading(key: string): string {
  return SHORT_HEADINGS[key] ?? keyWords(key);
}
