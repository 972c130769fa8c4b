// The one-time question before the first load: how much Quorvane shows.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { gradeOf } from "../../lib/grades";
import { GradeDisc, Stars } from "../shared/values";

export interface ScoutingRequest {
  saveName: string | null;
  goLabel: string;
  run(): void;
}

interface Option {
  id: "all" | "ca" | "fm";
  title: string;
  description: string;
  hideAbility: boolean;
  hideHidden: boolean;
}

export const SCOUTING_OPTIONS: readonly Option[] = [
  {
    id: "all",
    title: "Everything",
    description: "CA, PA and hidden attributes as numbers, to sort and filter by.",
    hideAbility: false,
    hideHidden: false,
  },
  {
    id: "ca",
    title: "Hide CA and PA",
    description: "Ability and potential as stars on FM's scale. Signings get a grade.",
    hideAbility: true,
    hideHidden: false,
  },
  {
    id: "fm",
    title: "Like FM's scouts",
    description: "Stars and grades, and no hidden attributes: what a scout would tell you.",
    hideAbility: true,
    hideHidden: true,
  },
];

const SAMPLE_GRADE_SCORE = 64;

function Sample({ option }: { option: Option }) {
  return (
    <dl className="scouting-sample">
      <div>
        <dt>{option.hideAbility ? "Ability" : "CA / PA"}</dt>
        <dd>{option.hideAbility ? <Stars halfStars={7} label="Ability" /> : "142 / 168"}</dd>
      </div>
      <div>
        <dt>{option.hideHidden ? "Scout" : "Consistency"}</dt>
        <dd>{option.hideHidden ? "Consistent" : "14"}</dd>
      </div>
      <div>
        <dt>Signing</dt>
        <dd>{option.hideAbility ? <GradeDisc grade={gradeOf(SAMPLE_GRADE_SCORE)} withWord /> : "+9 on the starter"}</dd>
      </div>
    </dl>
  );
}

interface Props {
  request: ScoutingRequest;
  onCancel(): void;
  onChoose(hideAbility: boolean, hideHidden: boolean): void;
}

export function ScoutingChoice({ request, onCancel, onChoose }: Props) {
  const [chosen, setChosen] = useState<Option["id"]>("all");
  const go = useRef<HTMLButtonElement>(null);
  useEffect(() => go.current?.focus(), []);
  const option = SCOUTING_OPTIONS.find((o) => o.id === chosen)!;
  function key(e: KeyboardEvent) {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    }
  }
  return (
    <div className="overlay" onKeyDown={key}>
      <div className="dialog dialog-wide" role="dialog" aria-modal="true" aria-labelledby="scouting-title">
        <h2 id="scouting-title">How much should Quorvane show?</h2>
        <p className="dialog-message">
          {request.saveName ? `Before ${request.saveName} loads. ` : ""}You can change this any time in Settings › Scouting.
        </p>
        <div className="scouting-options" role="radiogroup" aria-label="How much Quorvane shows">
          {SCOUTING_OPTIONS.map((o) => (
            <label key={o.id} className={o.id === chosen ? "scouting-option chosen" : "scouting-option"}>
              <input
                type="radio"
                name="scouting-choice"
                value={o.id}
                checked={o.id === chosen}
                onChange={() => setChosen(o.id)}
              />
              <span className="scouting-title">{o.title}</span>
              <span className="scouting-description">{o.description}</span>
              <Sample option={o} />
            </label>
          ))}
        </div>
        <div className="dialog-footer">
          <button type="button" className="btn" onClick={onCancel}>
            Cancel
          </button>
          <button
            ref={go}
            type="button"
            className="btn btn-primary"
            onClick={() => onChoose(option.hideAbility, option.hideHidden)}
          >
            {request.goLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
