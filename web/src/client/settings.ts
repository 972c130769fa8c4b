// The page's defaults of the UI settings: used until the host's record arrives,
// and by "Reset to defaults". Keys in the host's declaration order.
import type { UiSettings } from "./types";

/** The currency setting's value for following the game's own currency choice. */
export const SAME_AS_FM = "Same as FM";

export const DEFAULT_UI_SETTINGS: Readonly<UiSettings> = Object.freeze({
  theme: "system",
  wonderkidMaxAge: 21,
  wonderkidMinPa: 150,
  appIcon: "gem",
  snapshotsKept: 5,
  defaultGender: "Male",
  wagePeriod: "week",
  defaultSortField: "ca",
  defaultSortDirection: "desc",
  recruitForMyClub: false,
  checkForUpdates: true,
  showWelcome: true,
  whatsNewSeen: "",
  hiddenColumns: [],
  attributeColumns: [],
  statColumns: [],
  currency: SAME_AS_FM,
  hideAbility: false,
  hideHidden: false,
  scoutingChosen: false,
} satisfies UiSettings);
