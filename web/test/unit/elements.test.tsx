// The shared value elements, rendered to static markup.
import assert from "node:assert/strict";
import { afterEach, describe, it } from "node:test";
import { renderToStaticMarkup } from "react-dom/server";
import { resetDisplay, setHideAbility } from "../../src/lib/display";
import { signingGrade } from "../../src/lib/grades";
import { AttributeValue, CaValue, GradeDisc, Nation, PaValue, RoleScore, Stars } from "../../src/ui/shared/values";

const html = (node: React.ReactElement) => renderToStaticMarkup(node);
afterEach(() => resetDisplay());

describe("shared value elements", () => {
  it("draws stars with their accessible name and fill", () => {
    const out = html(<Stars halfStars={7} label="Ability" />);
    assert.match(out, /role="img"/);
    assert.match(out, /aria-label="Ability 3½ stars"/);
    assert.match(out, /width:70%/);
    assert.match(html(<Stars halfStars={null} label="Ability" />), /value-muted">—</);
  });

  it("shows CA and role scores as numbers, or as stars while ability is hidden", () => {
    assert.match(html(<CaValue ca={141} />), />141</);
    assert.match(html(<CaValue ca={null} />), /—/);
    assert.match(html(<RoleScore score={79.6} />), /band-high">80</);
    assert.match(html(<RoleScore score={65} />), /band-low">65</);
    setHideAbility(true);
    assert.match(html(<CaValue ca={141} />), /aria-label="Ability 3½ stars"/);
    assert.match(html(<RoleScore score={70} />), /aria-label="Role 3½ stars"/);
    assert.match(html(<PaValue pa={168} reachablePa={150} />), /aria-label="Potential 4 stars"/);
  });

  it("marks a PA out of reach with its asterisk tooltips", () => {
    const capped = html(<PaValue pa={168} reachablePa={150} growthStopped={false} />);
    assert.match(capped, />168\*</);
    assert.match(
      capped,
      /title="Can no longer reach this potential. Quorvane estimates at most 150 before FM stops their development \(27 for outfield players, 29 for goalkeepers\)."/,
    );
    const reach = html(<PaValue pa={168} reachablePa={141} growthStopped showReachable />);
    assert.match(reach, />141\*</);
    assert.match(
      reach,
      /title="FM&#x27;s PA is 168, which they can no longer reach. FM stops developing outfield players at 27 and goalkeepers at 29, so 141 \(current ability\) is as far as they&#x27;ll get."/,
    );
    assert.match(html(<PaValue pa={-7} />), /title="FM stores a potential range for this player, not a fixed PA">110–140</);
  });

  it("bands attribute values and draws the grade disc", () => {
    assert.deepEqual([16, 11, 6, 5].map((v) => /band-(\w+)/.exec(html(<AttributeValue value={v} />))![1]), ["high", "mid", "low", "poor"]);
    const disc = html(<GradeDisc grade={signingGrade({ gain: 5, age: 24, interest: "likely" })} withWord />);
    assert.match(disc, /title="B\+: Superb. Quorvane&#x27;s grade from true values, the same for every viewer"/);
    assert.match(disc, /grade-b">B\+</);
    assert.match(disc, />Superb</);
  });

  it("shows a nation with its flag, or its tag, and never trusts the name as markup", () => {
    const flag = html(<Nation name="England" />);
    assert.match(flag, /<img class="flag" src="\/flags\/gb-eng.svg" alt="" aria-hidden="true" draggable="false"/);
    assert.match(flag, />England</);
    assert.match(html(<Nation name="St. Lucia" />), /nation-tag">STL</);
    assert.match(html(<Nation name={null} />), /—/);
    assert.doesNotMatch(html(<Nation name={'<img src=x onerror="1">'} />), /<img src=x/);
  });
});

describe("the PA of a potential range", () => {
  it("caps a range code only when the reach is below its middle", () => {
    assert.match(html(<PaValue pa={-7} reachablePa={118} />), /capped" title="Can no longer reach this potential/);
    assert.match(html(<PaValue pa={-7} reachablePa={130} />), /title="FM stores a potential range/);
  });
});
