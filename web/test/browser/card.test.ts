// The player card over the Players section in Chromium, with the fake host
// bridge: its frame, keys and stepping, the deal, the attributes, pitch and
// roles, the outlook and development, My scouting with its undo, the star's
// undo and the row menu.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { Locator } from "playwright-core";
import type { HistoryPoint } from "../../src/client/types";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { CardFake, detailFor } from "../harness/card-fixtures";
import { example } from "../harness/command-table";
import { importEvent, pauseClock, settingsWith, until } from "../harness/frame-fixtures";
import { ListsFake, PlayersFake } from "../harness/players-fixtures";

const PROBE = "/__probe__/players";
type Suite = ReturnType<typeof browserSuite>;

interface Opened {
  s: PageSession;
  card: CardFake;
  players: PlayersFake;
}

async function openPlayers(
  suite: Suite,
  o: { total?: number; settings?: Record<string, unknown>; setup?(x: Opened): void; viewport?: { width: number; height: number } } = {},
): Promise<Opened> {
  const s = await suite.open({ bridge: true, ...(o.viewport ? { viewport: o.viewport } : {}) });
  const players = new PlayersFake(o.total ?? 40).install(s.bridge!);
  new ListsFake().install(s.bridge!);
  const card = new CardFake().install(s.bridge!);
  if (o.settings) s.bridge!.on("ui_settings", () => settingsWith(o.settings!));
  o.setup?.({ s, card, players });
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.locator(".grid-row[data-uid]").first().waitFor();
  return { s, card, players };
}

const row = (s: PageSession, i: number) => s.page.locator(`.grid-row[data-uid="${3_000_000 + i}"]`);
const cardOf = (s: PageSession) => s.page.locator(".player-card");
const openUid = (s: PageSession) => s.page.evaluate(() => window.qvPlayers().open?.uid ?? null);

async function openCard(s: PageSession, i: number): Promise<Locator> {
  await row(s, i).click();
  const card = s.page.getByRole("dialog", { name: `Player ${i + 1}, player card` });
  await card.waitFor();
  return card;
}

const done = closeChecked;

const shots = (s: PageSession, name: string) => themedShots(s, "card", name);

const deal = (card: Locator, term: string) => card.locator(".deal-term").filter({ has: card.page().locator(`dt:text-is("${term}")`) }).locator("dd");

/** A player with a full deal, clauses, attributes with projections, a pitch and gems for Westford Town. */
function fullCard(s: PageSession, card: CardFake) {
  card.details.set(
    "3000000",
    detailFor(0, {
      attributes: { finishing: 15, passing: 0, first_touch: 12, pace: 16, determination: 14, consistency: 6, injury_proneness: 16, set_piece_mystery: 9 },
      positions: { stc: 20, amc: 16, amr: 12, mc: 7, gk: 1, dc: 1, dl: 1, dr: 1, wbl: 1, wbr: 1, dm: 1, ml: 1, mr: 1, aml: 11 },
      clauses: [{ kind: "release", value: 30_000_000 }, { kind: "yearly_wage_rise", parameter: 10 }, { kind: "appearance_fee", value: 5000 }],
      loyalty_weekly: 2000,
      loyalty_remaining: 40_000,
      contract_type: "full_time",
      contract_offer: { wage: 65_000, start: "2027-07-01", end: "2031-06-30" },
      injury_until: "2027-06-02",
      injury_name: "twisted_ankle",
      traits: [{ bit: 3, name: "Shoots From Distance", source: "confirmed" }, { bit: 9, name: "Curls Ball", source: "inferred" }],
    }),
  );
  s.bridge!.on("player_roles", () => ({
    roles: [
      { id: "AdvancedForward", role: "Advanced Forward", phase: "inPossession", group: "Striker", familiarity: 20, fit: 77, score: 77, potentialScore: 82 },
      { id: "Poacher", role: "Poacher", phase: "inPossession", group: "Striker", familiarity: 20, fit: 70, score: 70, potentialScore: 70.2 },
      { id: "PressingForward", role: "Pressing Forward", phase: "outOfPossession", group: "Striker", familiarity: 20, fit: 62, score: 62, potentialScore: 66 },
    ],
    projected: { finishing: 16.6, first_touch: 12.2, pace: 16.4 },
    atPotential: false,
  }));
  s.bridge!.on("role_catalogue", () => [
    { ...(example("role_catalogue").reply as Record<string, unknown>[])[0], id: "AdvancedForward", role: "Advanced Forward", custom: true, weights: [["finishing", 3], ["pace", 3], ["first_touch", 2]] },
  ]);
  s.bridge!.on("squad_benchmarks", (a) => ({
    clubUid: a.clubUid,
    clubName: "Westford Town",
    roles: [
      { id: "AdvancedForward", best: 80, bestUid: "9", bestName: "Owen Hale", second: 75, level: 74, count: 4 },
      { id: "Poacher", best: 80, bestUid: "9", bestName: "Owen Hale", second: 75, level: 74, count: 4 },
    ],
  }));
}

describe("the player card", () => {
  const suite = browserSuite();

  it("opens from a row, steps with the keys through the loaded rows and closes with Escape", async () => {
    const { s } = await openPlayers(suite, { total: 24 });
    const card = await openCard(s, 1);
    await card.getByRole("heading", { name: "Player 2" }).waitFor();
    assert.deepEqual(await card.getByRole("tab").allInnerTexts(), ["Details", "Outlook", "Stats"]);
    const buttons = await card.locator(".card-buttons button").evaluateAll((b) => b.map((x) => x.getAttribute("aria-label") ?? x.getAttribute("title")));
    assert.deepEqual(buttons, ["Make a picture of this player to post or send", "Previous player", "Next player", "Close player card"]);

    await s.page.keyboard.press("]");
    await s.page.getByRole("dialog", { name: "Player 3, player card" }).waitFor();
    await s.page.keyboard.press("Control+ArrowDown");
    await s.page.getByRole("dialog", { name: "Player 4, player card" }).waitFor();
    await s.page.keyboard.press("[");
    await s.page.getByRole("dialog", { name: "Player 3, player card" }).waitFor();
    await s.page.keyboard.press("Control+ArrowUp");
    await s.page.keyboard.press("Control+ArrowUp");
    await s.page.getByRole("dialog", { name: "Player 1, player card" }).waitFor();
    await s.page.keyboard.press("[");
    assert.equal(await openUid(s), "3000000", "nothing before the first row");

    // Typed into the note, "]" is text; Escape still closes.
    const note = s.page.getByPlaceholder("Only you see this. Saved automatically.");
    await note.click();
    await note.press("]");
    assert.equal(await openUid(s), "3000000");
    assert.equal(await note.inputValue(), "]");
    await note.press("Escape");
    await until(() => s.bridge!.callsOf("set_player_note").length === 1, "the pending note sent on close");
    assert.equal(await cardOf(s).count(), 0);
    assert.equal(await openUid(s), null);

    // The backdrop closes it; the last loaded row has no next.
    const last = await openCard(s, 23);
    await s.page.keyboard.press("]");
    assert.equal(await openUid(s), "3000023");
    await last.getByRole("tab", { name: "Details" }).waitFor();
    await s.page.locator(".card-overlay").click({ position: { x: 5, y: 5 } });
    assert.equal(await cardOf(s).count(), 0);
    await done(s);
  });

  it("shows the loader until its player arrives, then the header and deal, then the blocks beside them", async () => {
    const { s } = await openPlayers(suite);
    // What the card held when its deal was first drawn.
    await s.page.evaluate(() => {
      const w = window as unknown as { qvFirstDeal: string[] | null };
      w.qvFirstDeal = null;
      new MutationObserver((_, o) => {
        const card = document.querySelector(".player-card");
        if (!card || !card.querySelector(".deal .deal-term")) return;
        w.qvFirstDeal = [".list-loader-mark", ".deal .deal-term", ".card-attributes", ".card-pitch"].filter((q) => card.querySelector(q));
        o.disconnect();
      }).observe(document.body, { subtree: true, childList: true });
    });
    const card = await openCard(s, 0);
    assert.deepEqual(await s.page.evaluate(() => (window as unknown as { qvFirstDeal: string[] }).qvFirstDeal), [".deal .deal-term"]);
    await card.locator(".card-attributes .attribute-row").first().waitFor();
    await card.locator(".card-pitch").waitFor();
    assert.equal(await card.evaluate((el) => el === document.activeElement), true, "the focus in the card");
    await s.page.keyboard.press("Escape");
    assert.equal(await cardOf(s).count(), 0);

    // A held reply: the loader at once, with the focus in the card; the
    // blocks follow the header with the clock stopped.
    s.bridge!.hold("get_player");
    await pauseClock(s.page);
    await row(s, 1).click();
    await until(() => s.bridge!.held.length > 0, "the player asked for");
    await cardOf(s).getByText("Loading player…").waitFor();
    assert.equal(await cardOf(s).evaluate((el) => el === document.activeElement), true);
    for (const h of s.bridge!.held.splice(0)) h.resolve(detailFor(1));
    const slow = s.page.getByRole("dialog", { name: "Player 2, player card" });
    await slow.locator(".deal .deal-term").first().waitFor();
    await slow.locator(".card-attributes .attribute-row").first().waitFor();
    await slow.locator(".card-pitch").waitFor();
    await done(s);
  });

  it("moves through its tabs with the arrows, keeps the tab when stepping and falls back to Details", async () => {
    const { s } = await openPlayers(suite, {
      setup: ({ card }) => {
        card.outlooks.set("3000003", null);
        card.histories.set("3000003", (example("player_history").reply as HistoryPoint[]).slice(0, 1));
      },
    });
    const card = await openCard(s, 2);
    await card.getByRole("tab", { name: "Details" }).focus();
    await s.page.keyboard.press("ArrowRight");
    assert.equal(await card.getByRole("tab", { selected: true }).innerText(), "Outlook");
    await card.getByText("In a year").waitFor();
    await s.page.keyboard.press("ArrowLeft");
    await s.page.keyboard.press("ArrowLeft");
    assert.equal(await card.getByRole("tab", { selected: true }).innerText(), "Stats");
    await s.page.keyboard.press("ArrowRight");
    await s.page.keyboard.press("ArrowRight");
    assert.equal(await card.getByRole("tab", { selected: true }).innerText(), "Outlook");
    // The next player has one history point and no outlook: Details and Stats only.
    await card.locator(".card-buttons").getByRole("button", { name: "Next player" }).click();
    const next = s.page.getByRole("dialog", { name: "Player 4, player card" });
    await next.getByRole("tab", { name: "Stats" }).waitFor();
    await until(() => s.bridge!.callsOf("player_history").some((c) => c.args.uid === "3000003"));
    await s.page.waitForFunction(() => document.querySelectorAll(".card-tab").length === 2);
    assert.deepEqual(await next.getByRole("tab").allInnerTexts(), ["Details", "Stats"]);
    assert.equal(await next.getByRole("tab", { selected: true }).innerText(), "Details");
    await done(s);
  });

  it("shows the host's message in place of the header when the player cannot be read", async () => {
    const { s } = await openPlayers(suite, {
      setup: ({ s }) => s.bridge!.reject("get_player", { code: "NOT_FOUND", message: "That player is not in this snapshot" }),
    });
    await row(s, 0).click();
    const card = s.page.getByRole("dialog", { name: "Player card" });
    await card.getByRole("alert").getByText("That player is not in this snapshot").waitFor();
    assert.equal(await card.getByRole("tab").count(), 0);
    await done(s);
  });

  it("reads missing and null reply fields as no value", async () => {
    const { s } = await openPlayers(suite, {
      setup: ({ s, card }) => {
        card.details.set("3000000", { uid: "3000000", name: null, attributes: null, positions: "x", traits: 5, clauses: "{", fm_interest: [null, 3] });
        s.bridge!.on("player_roles", () => ({ roles: [null, { id: "Poacher", phase: "inPossession", score: null }], projected: null, atPotential: null }));
        s.bridge!.on("squad_benchmarks", () => ({ clubUid: "1024", clubName: null, roles: null }));
        s.bridge!.on("player_outlook", () => ({ ca: 120, pa: 150 }));
        s.bridge!.on("player_history", () => null);
        s.bridge!.on("player_user_data", () => ({ lists: null, note: null, noteUpdated: null }));
        s.bridge!.on("role_catalogue", () => null);
      },
    });
    await row(s, 0).click();
    const card = s.page.getByRole("dialog", { name: "Player card" });
    await card.getByRole("heading", { name: "Unnamed player" }).waitFor();
    assert.equal(await card.getByRole("button", { name: /^Copy / }).count(), 0, "no name, no copy button");
    await card.getByText("Gems for your club").waitFor();
    await card.getByText("Position familiarity unknown").count();
    assert.equal(await card.getByRole("img", { name: "Position familiarity unknown" }).count(), 1);
    await card.getByText("Create a list with “+ New list” above the results, then add players here or with the star.").waitFor();
    assert.deepEqual(await card.getByRole("tab").allInnerTexts(), ["Details", "Stats"]);
    assert.equal(await card.locator(".card-ability .ruler").getAttribute("aria-label"), "Current ability unknown, potential ability unknown, out of 200");
    await done(s);
  });

  it("reads the deal: a free agent, two bans, an undecoded clause and a PA range", async () => {
    const { s } = await openPlayers(suite, {
      setup: ({ card }) => {
        card.details.set(
          "3000000",
          detailFor(0, {
            club_state: "no_registration",
            club_name: null,
            contract_end: "2028-06-30",
            pa: -8,
            ca: 120,
            ban_count: 2,
            bans: [{ scope: "nation", nation: "Spain", competition: null, issued: "2027-02-01" }, { scope: "competition", competition: "Copa del Sol" }],
            clauses: [{ kind: "release", value: 12_000_000, parameter: null, until: null }, { kind: "goal_bonus", value: 2000 }, { kind: "kind_99" }],
            person_inferred: 1,
          }),
        );
      },
    });
    const card = await openCard(s, 0);
    assert.match(await card.locator(".card-facts").innerText(), /17 years old.*Spain.*Unattached/s);
    assert.equal(await deal(card, "Value").innerText(), "Free");
    assert.equal(await deal(card, "Contract").innerText(), "—");
    assert.deepEqual(await card.locator(".card-tag").allInnerTexts(), ["2 bans pending"]);
    assert.match(await deal(card, "Suspension").innerText(), /^Ban in Spain's competitions, issued 1 Feb 2027; Ban in Copa del Sol\n/);
    assert.match(await deal(card, "Clauses").innerText(), /Minimum fee release: £12\.0m\n+1 more term of kinds not yet decoded\./);
    assert.equal(await deal(card, "Bonuses").innerText(), "Goal bonus: £2k");
    const marker = card.locator(".ruler-marker");
    assert.equal(await marker.getAttribute("data-at"), "145");
    assert.equal(await marker.evaluate((el) => el.style.left), "72.5%");
    assert.equal(await card.locator(".ruler-text").innerText(), "120 current\n130–160 potential (FM stores a range)");
    assert.equal(
      await card.locator(".ruler").getAttribute("aria-label"),
      "Current ability 120, potential ability 130–160, out of 200",
    );
    assert.match(await card.locator(".card-footer").innerText(), /Player UID 3000000, unique ID 20011234\.\n+Name, birth date and nation: the save holds several/);
    await done(s);
  });

  it("copies the name through the fallback when the clipboard is refused or missing, ticking for 1.6 s", async () => {
    const { s } = await openPlayers(suite);
    await s.denyClipboard();
    await s.page.evaluate(() => {
      const w = window as unknown as { qvCopied: string[] };
      w.qvCopied = [];
      document.execCommand = (cmd: string) => {
        if (cmd === "copy") w.qvCopied.push((document.activeElement as HTMLTextAreaElement).value);
        return true;
      };
    });
    await pauseClock(s.page);
    const card = await openCard(s, 0);
    await card.getByRole("button", { name: "Copy Player 1 to paste into FM's search" }).click();
    await card.getByRole("button", { name: "Copied Player 1" }).waitFor();
    await s.page.clock.runFor(1500);
    assert.equal(await card.getByRole("button", { name: "Copied Player 1" }).count(), 1);
    await s.page.clock.runFor(200);
    await card.getByRole("button", { name: "Copy Player 1 to paste into FM's search" }).waitFor();
    // No asynchronous clipboard at all.
    await s.page.evaluate(() => Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true }));
    await card.getByRole("button", { name: "Copy Player 1 to paste into FM's search" }).click();
    await card.getByRole("button", { name: "Copied Player 1" }).waitFor();
    assert.deepEqual(await s.page.evaluate(() => (window as unknown as { qvCopied: string[] }).qvCopied), ["Player 1", "Player 1"]);
    await done(s);
  });

  it("draws attributes with projections, the pitch, the best roles with gems, and takes a screenshot", async () => {
    const { s } = await openPlayers(suite, {
      setup: ({ s, card }) => fullCard(s, card),
    });
    const card = await openCard(s, 0);
    const attrs = card.locator(".card-attributes");
    await attrs.getByText("Show at estimated potential").waitFor();
    const passing = attrs.locator(".attribute-row").filter({ hasText: "Passing" }).locator(".attribute-value");
    assert.equal(await passing.getAttribute("title"), "Outside the normal 1–20 range (edited or misread)");
    assert.equal((await passing.textContent())!, "0 out of range");
    await attrs.locator(".attribute-group").filter({ hasText: "Other" }).getByText("Set Piece Mystery").waitFor();
    await attrs.getByText("Curls Ball").waitFor();
    assert.equal(await attrs.getByLabel("inferred name").count(), 1);
    await attrs.getByLabel("Show at estimated potential").check();
    assert.deepEqual(await attrs.locator(".attribute-projection").allInnerTexts(), ["→ 17"]);
    await attrs.getByText(/^Estimated potential: each attribute moved/).waitFor();

    const pitch = card.getByRole("img", { name: /^Position familiarity, attacking to the right/ });
    assert.equal(await pitch.getAttribute("aria-label"), "Position familiarity, attacking to the right: strongest at striker and attacking midfielder centre");
    await card.getByText("Natural STC 20").waitFor();
    await card.getByText("Unfamiliar in goal and defence.").waitFor();
    assert.equal(await card.locator(".pitch-pill").count(), 5);
    assert.equal(await card.locator(".pitch-glow").count(), 4);

    await card.getByText("Gems for Westford Town").waitFor();
    const af = card.locator(".role-row").filter({ hasText: "Advanced Forward" });
    await af.getByText("Yours").waitFor();
    assert.equal(await af.getByRole("img").getAttribute("aria-label"), "4 of 5 for Westford Town. Five matches Owen Hale there (80); three is the squad's level (74).");
    assert.equal(
      await af.getAttribute("title"),
      "Advanced Forward (in possession), your weights\n×3: Finishing, Pace\n×2: First Touch\nFamiliarity 20/20: attribute fit 77 × 1",
    );
    assert.equal(await af.locator(".role-potential").innerText(), "82");
    assert.equal(await card.locator(".role-row").filter({ hasText: "Poacher" }).locator(".role-potential").count(), 0);
    const pressing = card.locator(".role-row").filter({ hasText: "Pressing Forward" }).locator(".role-gems");
    assert.equal(await pressing.getAttribute("title"), "Nobody at Westford Town plays this role");
    await card.getByText("Westford Town's level in that role").waitFor();
    await s.setWindowSize(1440, 1500);
    await shots(s, "details");
    await done(s);
  });

  it("gives the scout's words while hidden attributes are hidden, and stars while ability is hidden", async () => {
    const { s } = await openPlayers(suite, {
      settings: { hideAbility: true, hideHidden: true },
      setup: ({ s, card }) => {
        fullCard(s, card);
        card.details.set(
          "3000001",
          detailFor(1, { attributes: { finishing: 15, consistency: 6, injury_proneness: 16, versatility: 12 }, traits: "Shoots From Distance, Curls Ball" }),
        );
      },
    });
    // The full card with both switches on.
    const full = await openCard(s, 0);
    await full.getByText("Gems for Westford Town").waitFor();
    await s.setWindowSize(1440, 1500);
    await shots(s, "details-scouting");
    await s.page.keyboard.press("]");
    const card = s.page.getByRole("dialog", { name: "Player 2, player card" });
    const attrs = card.locator(".card-attributes");
    await attrs.getByText("A scout would say").waitFor();
    assert.deepEqual(await attrs.locator(".scout-lines li").allInnerTexts(), ["Inconsistent from game to game", "Prone to injury"]);
    assert.equal(await attrs.getByRole("heading", { name: "Hidden" }).count(), 0);
    assert.equal(await attrs.getByRole("heading", { name: "Personality" }).count(), 0);
    assert.equal(await attrs.getByText("Consistency").count(), 0);
    assert.deepEqual(await attrs.locator(".traits li").allInnerTexts(), ["Shoots From Distance", "Curls Ball"]);
    assert.equal(await attrs.getByText("Show at estimated potential").count(), 0);
    await card.locator(".card-ability.stars-mode").waitFor();
    assert.equal(await card.locator(".ruler").count(), 0);
    await done(s);
  });

  it("shows the outlook's figures and the development, and the hidden-ability forms", async () => {
    const history = [
      { gameDate: "2026-07-01", ca: 131, pa: 168, value: 9e6, clubName: "Real Ostia" },
      { gameDate: "2026-09-01", ca: 135, pa: 168, value: 12e6, clubName: "Real Ostia" },
      { gameDate: "2027-05-14", ca: 141, pa: 168, value: 0, clubName: null },
    ];
    const { s } = await openPlayers(suite, {
      setup: ({ card }) => {
        card.histories.set("3000000", history);
        card.outlooks.set("3000001", { ...(example("player_outlook").reply as never as Record<string, unknown>), ca: 150, pa: 150 } as never);
        card.histories.set("3000002", [
          { gameDate: "2026-07-01", ca: 130, pa: 150, value: 1e6, clubName: "A" },
          { gameDate: "2027-01-01", ca: 124, pa: 150, value: 1e6, clubName: "A" },
        ]);
        card.outlooks.set("3000002", null);
      },
    });
    const card = await openCard(s, 0);
    await card.getByRole("tab", { name: "Outlook" }).click();
    const figures = card.locator(".outlook-figures");
    await figures.waitFor();
    assert.deepEqual(await figures.locator("dt").allInnerTexts(), ["In a year", "At 24", "Of the gap to PA", "Recorded"]);
    assert.deepEqual(await figures.locator("dd").allInnerTexts(), ["146 145–147", "149 147–151", "30% of 27", "+10 since 1 Jul 2026, about 12 a year"]);
    assert.equal(
      await card.locator(".outlook-track").getAttribute("aria-label"),
      "CA 141 now, about 146 in a year (145 to 147), about 149 at 24 (147 to 151), PA 168",
    );
    assert.equal(await card.locator(".development-summary").innerText(), "CA 131 → 141 (+10) since 1 Jul 2026");
    assert.deepEqual(await card.locator(".history-table tbody tr").first().locator("td").allInnerTexts(), ["14 May 2027", "141", "168", "—", "Unattached"]);
    await s.setWindowSize(1440, 1100);
    await shots(s, "outlook");

    await s.page.keyboard.press("]");
    const equal = s.page.getByRole("dialog", { name: "Player 2, player card" });
    await equal.locator(".outlook-figures").waitFor();
    assert.equal(await equal.locator(".outlook-figures div").filter({ hasText: "Of the gap to PA" }).locator("dd").innerText(), "— of 0");

    await s.page.keyboard.press("]");
    const falling = s.page.getByRole("dialog", { name: "Player 3, player card" });
    await falling.getByRole("tab", { name: "Development" }).click();
    const diff = falling.locator(".development-summary .down");
    assert.equal(await diff.innerText(), " (-6)");
    await shots(s, "development");
    await done(s);
  });

  it("collapses history rows within a half-star step while ability is hidden", async () => {
    const { s } = await openPlayers(suite, {
      settings: { hideAbility: true },
      setup: ({ card }) => {
        card.outlooks.set("3000000", null);
        card.histories.set("3000000", [
          { gameDate: "2026-07-01", ca: 121, pa: 150, value: 1e6, clubName: "A" },
          { gameDate: "2026-10-01", ca: 123, pa: 150, value: 1e6, clubName: "A" },
          { gameDate: "2027-01-01", ca: 126, pa: 150, value: 1e6, clubName: "A" },
        ]);
      },
    });
    const card = await openCard(s, 0);
    const tab = card.getByRole("tab", { name: "Development" });
    await tab.click();
    assert.deepEqual(await card.locator(".history-table tbody tr td:first-child").allInnerTexts(), ["1 Jan 2027", "1 Jul 2026"]);
    await done(s);
  });

  it("ticks lists with a priority, undoes an untick at its former priority, and stores the note on close", async () => {
    const { s, card: fake } = await openPlayers(suite, {
      setup: ({ card }) => card.members.set("l-1", new Map([["3000000", 2]])),
    });
    await pauseClock(s.page);
    const card = await openCard(s, 0);
    const priority = card.getByLabel("Priority on Targets");
    assert.equal(await priority.inputValue(), "2");
    await card.getByLabel("Targets", { exact: true }).click();
    const toast = s.page.locator(".toast").filter({ hasText: "Removed Player 1 from Targets" });
    await toast.waitFor();
    assert.equal(fake.members.get("l-1")!.has("3000000"), false);
    await s.page.clock.runFor(8500);
    await toast.getByRole("button", { name: "Undo" }).click();
    await until(() => fake.members.get("l-1")!.get("3000000") === 2, "the player back at Target");
    await card.getByLabel("Priority on Targets").waitFor();
    assert.equal(await card.getByLabel("Priority on Targets").inputValue(), "2");

    await card.getByLabel("Favourites", { exact: true }).click();
    await until(() => fake.members.get("fav-1")?.get("3000000") === 0);
    await card.getByLabel("Priority on Favourites").selectOption({ label: "Top target" });
    await until(() => fake.members.get("fav-1")?.get("3000000") === 3);

    const note = card.getByPlaceholder("Only you see this. Saved automatically.");
    await note.fill("Watch his left foot");
    await card.getByRole("status").filter({ hasText: "Saving…" }).waitFor();
    await s.page.clock.runFor(650);
    await card.getByRole("status").filter({ hasText: "Saved" }).waitFor();
    assert.equal(fake.notes.get("3000000"), "Watch his left foot");
    await note.fill("Watch his left foot, and his pace");
    await s.page.clock.runFor(200);
    await card.getByRole("button", { name: "Close player card" }).click();
    await until(() => fake.notes.get("3000000") === "Watch his left foot, and his pace", "the note sent on close");
    await done(s);
  });

  it("keeps a refused note in the field, says why, and tries again on the next edit", async () => {
    const { s, card: fake } = await openPlayers(suite, {
      setup: ({ s }) => s.bridge!.reject("set_player_note", { code: "INVALID_INPUT", message: "Notes are limited to 20,000 characters" }),
    });
    await pauseClock(s.page);
    const card = await openCard(s, 0);
    const note = card.getByPlaceholder("Only you see this. Saved automatically.");
    await note.fill("Too long");
    await s.page.clock.runFor(650);
    await card.getByRole("status").filter({ hasText: "Not saved: Notes are limited to 20,000 characters" }).waitFor();
    assert.equal(await note.inputValue(), "Too long");
    fake.install(s.bridge!);
    await note.fill("Shorter");
    await s.page.clock.runFor(650);
    await card.getByRole("status").filter({ hasText: "Saved" }).waitFor();
    assert.equal(fake.notes.get("3000000"), "Shorter");
    await done(s);
  });

  it("offers no undo for a favourite removed before the lists are known, then offers it", async () => {
    const { s, players } = await openPlayers(suite, {
      setup: ({ s, players }) => {
        players.favourites.add("3000000");
        s.bridge!.hold("list_shortlists");
      },
    });
    await pauseClock(s.page);
    await row(s, 0).locator(".star, [aria-label*='Favourites']").first().click();
    await until(() => s.bridge!.callsOf("toggle_favourite").length === 1);
    await s.page.clock.runFor(100);
    assert.equal(await s.page.locator(".toast").count(), 0);
    for (const h of s.bridge!.held.splice(0)) h.resolve(example("list_shortlists").reply);
    await s.page.waitForFunction(() => window.qvPlayers().lists !== null);
    players.favourites.add("3000000");
    await row(s, 0).locator(".star, [aria-label*='Favourites']").first().click();
    const toast = s.page.locator(".toast").filter({ hasText: "Removed Player 1 from Favourites" });
    await toast.waitFor();
    await s.page.clock.runFor(8900);
    assert.equal(await toast.count(), 1, "an undo toast stays 9 seconds");
    await s.page.clock.runFor(200);
    assert.equal(await toast.count(), 0);
    await done(s);
  });

  it("closes the card when a load the user started is ready", async () => {
    const { s } = await openPlayers(suite);
    await openCard(s, 0);
    await s.bridge!.emit("import", importEvent({ state: "ready", auto: true, snapshotId: "x" }));
    await s.page.waitForTimeout(50);
    assert.equal(await cardOf(s).count(), 1, "an automatic load leaves it");
    await s.bridge!.emit("import", importEvent({ state: "ready", auto: false, snapshotId: "x" }));
    await s.page.waitForFunction(() => !document.querySelector(".player-card"));
    s.expectProblem(() => true);
    await done(s);
  });
});

describe("the row menu", () => {
  const suite = browserSuite();

  it("opens at the pointer inside the window, moves the focus round, and makes a new list", async () => {
    const { s, card } = await openPlayers(suite, { viewport: { width: 1200, height: 800 } });
    await row(s, 2).click({ button: "right", position: { x: 200, y: 10 } });
    const menu = s.page.getByRole("menu", { name: "Actions for Player 3" });
    await menu.getByRole("menuitemcheckbox", { name: "Targets" }).waitFor();
    assert.equal(await menu.getByRole("menuitem").first().evaluate((b) => b === document.activeElement), true);
    const items = await menu.locator("[role^=menuitem]").allInnerTexts();
    assert.deepEqual(items, ["☆ Add to Favourites", "Targets", "+ New list…", "Open details", "Compare…"]);
    await s.page.keyboard.press("ArrowUp");
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "Compare…");
    await s.page.keyboard.press("ArrowDown");
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "☆ Add to Favourites");
    await shots(s, "row-menu");
    await s.page.keyboard.press("Escape");
    assert.equal(await menu.count(), 0);

    // 50 px above the bottom edge: moved up to stay 8 px inside.
    await s.page.mouse.click(300, 750, { button: "right" });
    const low = s.page.getByRole("menu");
    await low.getByRole("menuitemcheckbox").first().waitFor();
    const box = (await low.boundingBox())!;
    assert.equal(Math.round(box.y + box.height), 800 - 8);

    await low.getByRole("menuitem", { name: "+ New list…" }).click();
    const dialog = s.page.getByRole("dialog", { name: "New list" });
    await dialog.getByText(/^Create a list and add Player \d+\.$/).waitFor();
    await dialog.getByLabel("List name").fill("Left backs");
    await s.page.keyboard.press("Escape");
    assert.equal(await dialog.count(), 0, "Escape closes the dialog first");
    await s.page.mouse.click(300, 750, { button: "right" });
    await s.page.getByRole("menu").getByRole("menuitem", { name: "+ New list…" }).click();
    await s.page.getByRole("dialog", { name: "New list" }).getByLabel("List name").fill("Left backs");
    await s.page.getByRole("button", { name: "Create" }).click();
    await until(() => s.bridge!.callsOf("set_shortlist_member").length === 1);
    const created = card.lists.find((l) => l.name === "Left backs")!;
    assert.deepEqual(s.bridge!.callsOf("set_shortlist_member")[0]!.args, { listId: created.id, uid: s.bridge!.callsOf("set_shortlist_member")[0]!.args.uid, member: true, priority: 0 });
    await done(s);
  });

  it("toggles a list with undo, shows a refused change as a failure toast, and opens the card", async () => {
    const { s, card } = await openPlayers(suite);
    card.members.set("l-1", new Map([["3000001", 1]]));
    await row(s, 1).click({ button: "right" });
    const ticked = s.page.getByRole("menuitemcheckbox", { name: "Targets" });
    assert.equal(await ticked.getAttribute("aria-checked"), "true");
    await ticked.click();
    await s.page.locator(".toast").filter({ hasText: "Removed Player 2 from Targets" }).getByRole("button", { name: "Undo" }).click();
    await until(() => card.members.get("l-1")!.get("3000001") === 1, "back at Watch");

    s.bridge!.reject("set_shortlist_member", { code: "NOT_FOUND", message: "That list belongs to another career or no longer exists" });
    await row(s, 1).click({ button: "right" });
    await s.page.getByRole("menuitemcheckbox", { name: "Targets" }).click();
    await s.page.locator(".toast-bad").getByText("That list belongs to another career or no longer exists").waitFor();
    assert.equal(await s.page.getByRole("menu").count(), 0);

    await row(s, 1).click({ button: "right" });
    await s.page.getByRole("menuitem", { name: "Open details" }).click();
    await s.page.getByRole("dialog", { name: "Player 2, player card" }).waitFor();
    await done(s);
  });
});
