// Reference tables: statistics, attributes and the nation-to-flag table.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { FLAG_CODES, NATION_FLAGS, flagCode, flagPath, nationTag, normaliseNationName } from "../../src/lib/flags";
import { HIDDEN_VALUE_KEYS, PLAYER_ATTRIBUTE_GROUPS, STAFF_ATTRIBUTE_GROUPS, attributeHeading, playerAttributeGroups } from "../../src/lib/attributes";
import { PERCENT_STATS, STAT_DEFS, STAT_GROUPS, groupStats } from "../../src/lib/stats";
import { example } from "../harness/command-table";

const SHIPPED_CODES =
  "ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq-bo bq br bs bt bv bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg eh er es et fi fj fk fm fo fr ga gb-eng gb-nir gb-sct gb-wls gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv sx sy sz tc td tf tg th tj tk tl tm tn to tr tt tv tw tz-zanzibar tz ua ug um us uy uz va vc ve vg vi vn vu wf ws xk ye yt za zm zw".split(" ");

describe("flags", () => {
  it("maps 281 names onto exactly the 256 shipped codes", () => {
    assert.equal(Object.keys(NATION_FLAGS).length, 281);
    assert.deepEqual([...FLAG_CODES].sort(), [...SHIPPED_CODES].sort());
  });

  it("normalises and looks up names", () => {
    const cases: [string, string | null][] = [
      ["Côte d'Ivoire", "ci"],
      ["Cote d'Ivoire", "ci"],
      ["Bosnia & Herzegovina", "ba"],
      ["St. Lucia", null],
      ["Chinese Taipei (China PR)", "tw"],
      ["China PR", "cn"],
      ["  England ", "gb-eng"],
      ["Bonaire", "bq-bo"],
      ["Zanzibar", "tz-zanzibar"],
      ["Curaçao", "cw"],
      ["constructor", null],
      ["", null],
    ];
    for (const [name, code] of cases) assert.equal(flagCode(name), code, name);
    assert.equal(normaliseNationName("St. Lucia"), "st lucia");
    assert.equal(nationTag("St. Lucia"), "STL");
    assert.equal(flagPath("gb-eng"), "/flags/gb-eng.svg");
    assert.equal(flagPath("../x"), null);
  });
});

describe("statistics", () => {
  it("holds 34 definitions in the host catalogue's order, groups and flags", () => {
    const catalogue = example("stat_catalogue").reply as { key: string; label: string; group: string; groupLabel: string; lowerIsBetter: boolean }[];
    const labels = new Map(STAT_GROUPS.map((g) => [g.key, g.label]));
    assert.deepEqual(
      STAT_DEFS.map((d) => ({ key: d.key, label: d.label, group: d.group, groupLabel: labels.get(d.group), lowerIsBetter: d.lowerIsBetter })),
      catalogue,
    );
    assert.deepEqual(STAT_DEFS.filter((d) => d.lowerIsBetter).map((d) => d.key), ["possession_lost", "fouls", "cards", "offsides", "conceded"]);
    assert.equal(PERCENT_STATS.size, 7);
    assert.ok([...PERCENT_STATS].every((k) => STAT_DEFS.some((d) => d.key === k)));
  });

  it("groups keys by group order, then table order", () => {
    assert.deepEqual(groupStats(["saves", "goals", "fouls", "npxg"]), [
      { group: "shooting", label: "Shooting", keys: ["goals", "npxg"] },
      { group: "running", label: "Running and discipline", keys: ["fouls"] },
      { group: "goalkeeping", label: "Goalkeeping", keys: ["saves"] },
    ]);
  });
});

describe("attributes", () => {
  it("holds the player and staff groups", () => {
    assert.deepEqual(PLAYER_ATTRIBUTE_GROUPS.map((g) => [g.name, g.keys.length]), [
      ["Technical", 14], ["Mental", 14], ["Physical", 8], ["Goalkeeping", 11], ["Hidden", 5],
    ]);
    assert.equal(STAFF_ATTRIBUTE_GROUPS.flatMap((g) => g.keys).length, 22);
    assert.equal(attributeHeading("long_throws"), "L Th");
    assert.equal(attributeHeading("one_on_ones"), "1v1");
    assert.equal(attributeHeading("set_pieces"), "Set Pieces");
    assert.equal(HIDDEN_VALUE_KEYS.size, 13);
  });

  it("offers no hidden or personality value while hidden attributes are hidden", () => {
    for (const withPersonality of [false, true]) {
      const shown = playerAttributeGroups({ hideHidden: true, withPersonality });
      assert.ok(!shown.some((g) => g.name === "Hidden" || g.name === "Personality"));
      const keys = shown.flatMap((g) => g.keys);
      assert.ok(!keys.some((k) => HIDDEN_VALUE_KEYS.has(k)));
      assert.ok(!keys.includes("consistency"));
    }
    const all = playerAttributeGroups({ hideHidden: false, withPersonality: true });
    assert.deepEqual(all.map((g) => g.name), ["Technical", "Mental", "Physical", "Goalkeeping", "Hidden", "Personality"]);
  });
});
