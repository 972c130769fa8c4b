// The card's header: the name with its copy button, the facts line, the
// actions the opener provides, the tags and the ability ruler (or stars).
import type { ReactNode } from "react";
import { display } from "../../lib/display";
import { cardPa, cardTags, clubFact, numAt, textAt, type Detail } from "../../lib/playerCard";
import { halfStars } from "../../lib/stars";
import { AbilityRuler } from "../shared/AbilityRuler";
import { CopyName } from "../shared/CopyName";
import { Nation, Stars } from "../shared/values";

export function CardHeader({ detail, actions }: { detail: Detail; actions?: ReactNode }) {
  const name = textAt(detail, "name");
  const age = numAt(detail, "age");
  const nation = textAt(detail, "nation");
  const club = clubFact(detail);
  const positions = textAt(detail, "natural_positions");
  const tags = cardTags(detail);
  return (
    <div className="card-header">
      <div className="card-title-row">
        <h2 className="card-name" id="player-card-title">
          {name ?? "Unnamed player"}
        </h2>
        {name ? <CopyName name={name} /> : null}
      </div>
      <p className="card-facts">
        {age !== null ? <span>{age} years old</span> : null}
        {nation ? <Nation name={nation} /> : null}
        {club ? <span>{club}</span> : null}
        {positions ? <span>{positions}</span> : null}
      </p>
      {actions ? <div className="card-actions">{actions}</div> : null}
      {tags.length ? (
        <ul className="card-tags" aria-label="Status">
          {tags.map((t) => (
            <li key={t.text} className={`card-tag tag-${t.tone}`}>
              {t.text}
            </li>
          ))}
        </ul>
      ) : null}
      <Ability detail={detail} />
    </div>
  );
}

function Ability({ detail }: { detail: Detail }) {
  const ca = numAt(detail, "ca");
  const pa = cardPa(detail);
  if (display.hideAbility) {
    const reach = numAt(detail, "reachable_pa");
    return (
      <div className="card-ability stars-mode">
        <span>
          Ability <Stars halfStars={halfStars(ca)} label="Ability" />
        </span>
        <span>
          Potential <Stars halfStars={halfStars(reach ?? pa)} label="Potential" />
        </span>
      </div>
    );
  }
  return <AbilityRuler ca={ca} pa={pa} />;
}
