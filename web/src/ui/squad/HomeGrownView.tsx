// Home-grown: the first team counted by the game's own trained-at-club and
// trained-in-nation marks, and the under-21s who are not home-grown yet.
import { display } from "../../lib/display";
import { byStarsThenName, type SquadAnalysisView } from "../../lib/squad/depth";
import { notHomeGrown } from "../../lib/squad/profile";
import { paText } from "../../lib/stars";
import { halfStars } from "../../lib/stars";
import { CaValue, Stars } from "../shared/values";
import { Hint, PlayerName } from "./controls";

export function HomeGrownView({ reply }: { reply: SquadAnalysisView }) {
  const hidden = display.hideAbility;
  const hg = reply.homeGrown;
  const nation = hg.nation ?? "the nation";
  const onTheWay = hidden ? byStarsThenName(hg.onTheWay, (p) => p.pa) : hg.onTheWay;
  const now = [
    ...hg.clubTrained.map((p) => ({ p, trained: "At the club" })),
    ...hg.nationTrained.map((p) => ({ p, trained: `In ${nation}` })),
  ];
  return (
    <div className="squad-homegrown">
      <div className="squad-counts">
        <Count n={hg.clubTrained.length} title="Trained at the club" hint="FM's own club-trained mark, read from the save." />
        <Count n={hg.nationTrained.length} title={`Trained in ${nation}, elsewhere`} hint="Nation-trained, but not at this club." />
        <Count
          n={notHomeGrown(hg.senior, hg.clubTrained.length, hg.nationTrained.length)}
          title="Not home-grown"
          hint={`Of ${hg.senior} first-team players. Rules differ by competition; check FM's registration screen for yours.`}
        />
      </div>
      <section className="squad-card">
        <h2>Home-grown now</h2>
        {now.length === 0 ? (
          <p className="squad-empty">No home-grown players in the first team.</p>
        ) : (
          <table className="squad-table">
            <thead>
              <tr>
                <th>Player</th>
                <th>Age</th>
                <th>{hidden ? "Ability" : "CA"}</th>
                <th>Trained</th>
              </tr>
            </thead>
            <tbody>
              {now.map(({ p, trained }, i) => (
                <tr key={`${p.uid}:${i}`}>
                  <td>
                    <PlayerName uid={p.uid}>{p.name ?? "Unnamed"}</PlayerName>
                  </td>
                  <td>{p.age ?? "—"}</td>
                  <td>
                    <CaValue ca={p.ca} />
                  </td>
                  <td>{trained}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      <section className="squad-card">
        <h2>On the way</h2>
        <Hint>
          Under 21s anywhere at the club who aren't home-grown yet, best potential first. They become club-trained after
          enough seasons here before 21; the save doesn't say how many they have so far.
        </Hint>
        {onTheWay.length === 0 ? (
          <p className="squad-empty">None at the moment.</p>
        ) : (
          <table className="squad-table">
            <thead>
              <tr>
                <th>Player</th>
                <th>Age</th>
                <th>{hidden ? "Potential" : "PA"}</th>
                <th>Team</th>
              </tr>
            </thead>
            <tbody>
              {onTheWay.map((p) => (
                <tr key={p.uid}>
                  <td>
                    <PlayerName uid={p.uid}>{p.name ?? "Unnamed"}</PlayerName>
                  </td>
                  <td>{p.age ?? "—"}</td>
                  <td>{hidden ? <Stars halfStars={halfStars(p.pa)} label="Potential" /> : paText(p.pa)}</td>
                  <td>{p.team ?? ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </div>
  );
}

function Count({ n, title, hint }: { n: number; title: string; hint: string }) {
  return (
    <div className="squad-card squad-count">
      <span className="squad-count-n">{n}</span>
      <span className="squad-count-title">{title}</span>
      <span className="squad-hint">{hint}</span>
    </div>
  );
}
