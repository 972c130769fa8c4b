// The Details tab's left column: the deal, My scouting, the clubs the save
// lists as interested and the interest estimate for the club recruited for.
import type { ReactNode } from "react";
import type { InterestExplanation } from "../../client/types";
import { display } from "../../lib/display";
import { dealTerms, textAt, type DealTerm, type Detail } from "../../lib/playerCard";
import { INTEREST_LABELS } from "../../lib/words";

export function Deal({ detail }: { detail: Detail }) {
  return (
    <section className="card-block" aria-labelledby="card-deal">
      <h3 id="card-deal">The deal</h3>
      <dl className="deal">
        {dealTerms(detail).map((t) => (
          <Term key={t.term} term={t} />
        ))}
      </dl>
    </section>
  );
}

function Term({ term: t }: { term: DealTerm }) {
  return (
    <div className={t.bad ? "deal-term bad" : "deal-term"}>
      <dt>{t.term}</dt>
      <dd>
        {t.foot ? (
          <span className="foot">
            <span>{t.foot.word}</span>
            {t.foot.rating !== null ? <span className="foot-number">{t.foot.rating}</span> : null}
            <span className="foot-bars" aria-hidden="true">
              {Array.from({ length: 6 }, (_, i) => (
                <span key={i} className={i < t.foot!.level ? "foot-bar on" : "foot-bar"} />
              ))}
            </span>
          </span>
        ) : null}
        {t.lines.map((l, i) => (
          <div key={i} className="deal-line">
            {l.map((p, j) => (p.muted ? <span key={j} className="value-muted">{p.text}</span> : <span key={j}>{p.text}</span>))}
          </div>
        ))}
        {t.note ? <p className="card-note">{t.note}</p> : null}
      </dd>
    </div>
  );
}

type InterestEntry = [unknown, unknown, unknown];

function readInterest(raw: unknown): InterestEntry[] {
  let list = raw;
  if (typeof raw === "string") {
    try {
      list = JSON.parse(raw);
    } catch {
      list = null;
    }
  }
  return Array.isArray(list) ? list.filter((e): e is InterestEntry => Array.isArray(e)) : [];
}

export function InterestedClubs({ detail, targetClubUid }: { detail: Detail; targetClubUid: string | null }) {
  const entries = readInterest(detail.fm_interest);
  const groups: [string | null, InterestEntry[]][] = [
    ["Active interest", entries.filter((e) => e[2] === "active")],
    ["Rumoured interest", entries.filter((e) => e[2] === "rumoured")],
    [null, entries.filter((e) => e[2] !== "active" && e[2] !== "rumoured")],
  ];
  const deal = textAt(detail, "interest_deal");
  return (
    <section className="card-block" aria-labelledby="card-fm-interest">
      <h3 id="card-fm-interest">Interested clubs in FM</h3>
      {entries.length === 0 ? <p>None recorded in the save.</p> : null}
      {groups
        .filter(([, list]) => list.length > 0)
        .map(([heading, list]) => (
          <div key={heading ?? "other"} className="interest-group">
            {heading ? <h4>{`${heading} (${list.length})`}</h4> : null}
            <ul className="interest-clubs">
              {list.map((e, i) => {
                const chosen = !!targetClubUid && String(e[0]) === targetClubUid;
                return (
                  <li key={`${String(e[0])}-${i}`} className={chosen ? "chosen" : undefined}>
                    {typeof e[1] === "string" && e[1] ? e[1] : "Unknown club"}
                    {chosen ? <span className="chip">Chosen club</span> : null}
                  </li>
                );
              })}
            </ul>
          </div>
        ))}
      {entries.length > 0 && deal ? <p>Type: {deal === "free" ? "Free" : "Transfer"}</p> : null}
      <p className="card-note">
        From the save: the clubs on FM's Interested Clubs panel. Active means he is in the top three of that club's targets for a
        position, which matched FM on every player checked.
      </p>
    </section>
  );
}

const ABILITY_WORD = /\b(CA|PA)\b/;

/** An interest level or assessment state in words; "—" for one without a label. */
function levelWords(level: string | null | undefined): string {
  return level && Object.prototype.hasOwnProperty.call(INTEREST_LABELS, level)
    ? INTEREST_LABELS[level as keyof typeof INTEREST_LABELS]
    : "—";
}

function Chip({ level }: { level: string | null | undefined }): ReactNode {
  return <span className={`chip chip-${level ?? "unknown"}`}>{levelWords(level)}</span>;
}

export function InterestEstimate({ reply }: { reply: InterestExplanation }) {
  const state = typeof reply.assessment?.state === "string" ? reply.assessment.state : null;
  const name = typeof reply.target?.name === "string" && reply.target.name ? reply.target.name : "the club";
  const reasons = (Array.isArray(reply.assessment?.reasons) ? reply.assessment.reasons : [])
    .filter((r): r is string => typeof r === "string")
    .filter((r) => !display.hideAbility || !ABILITY_WORD.test(r));
  const stateLabel = (s: string | null) => <span>{levelWords(s)}</span>;
  return (
    <section className="card-block" aria-labelledby="card-estimate">
      <h3 id="card-estimate">{`Interest in ${name} (estimate)`}</h3>
      <dl className="deal">
        <div className="deal-term">
          <dt>Transfer</dt>
          <dd>{reply.transfer ? <Chip level={reply.transfer} /> : stateLabel(state)}</dd>
        </div>
        <div className="deal-term">
          <dt>Loan</dt>
          <dd>{reply.loan ? <Chip level={reply.loan} /> : state === "scored" ? "No loan (free agent)" : stateLabel(state)}</dd>
        </div>
      </dl>
      {reasons.length ? (
        <ul className="estimate-reasons">
          {reasons.map((r, i) => (
            <li key={i}>{r}</li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}
