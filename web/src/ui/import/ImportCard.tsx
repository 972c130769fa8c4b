// The import card: a modal for a load the user started, running, failed or
// cancelled. The figure comes from the frame's progress memory.
import { useEffect, useRef } from "react";
import type { ImportEvent } from "../../client/types";
import {
  IMPORT_STEPS,
  elapsedSeconds,
  elapsedText,
  failureText,
  reportText,
  stepMarks,
  wholePercent,
  type ProgressMemory,
} from "../../lib/progress";
import { siteHost } from "../../lib/site";

interface Props {
  event: ImportEvent;
  memory: ProgressMemory;
  overall: number;
  now: number;
  onCancel(): void;
  onClose(): void;
  onReport(details: string): void;
}

const thousands = (n: number) => n.toLocaleString("en-GB");
const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function ImportCard({ event, memory, overall, now, onCancel, onClose, onReport }: Props) {
  const failed = event.state === "failed";
  const cancelled = event.state === "cancelled";
  const running = !failed && !cancelled;
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!running) close.current?.focus();
  }, [running]);

  const heading = failed ? "Could not load this save" : cancelled ? "Load cancelled" : "Loading saved game";
  const failure = failed ? failureText(event.error) : null;
  const site = siteHost();
  const percent = wholePercent(overall);
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && !running && onClose()}>
      <div className="dialog import-card" role="dialog" aria-modal="true" aria-labelledby="import-title">
        <h2 id="import-title">{heading}</h2>
        {event.sourceName ? <p className="import-source">{event.sourceName}</p> : null}
        {running ? (
          <>
            <div className="import-figure">
              <span className="import-percent">{percent}%</span>
              <span className="import-elapsed">{elapsedText(elapsedSeconds(memory, now))}</span>
            </div>
            <Bar fraction={overall} label="Overall progress" />
            <Steps event={event} memory={memory} />
            <p className="import-note">
              Your save is read from a private copy and is never modified. A full-database save takes a few minutes.
            </p>
          </>
        ) : null}
        {failure ? (
          <div className="import-error">
            <p>
              {failure.text} {failure.code ? <code className="code-tag">{failure.code}</code> : null}
            </p>
            {failure.details ? (
              <details>
                <summary>Details</summary>
                <p>{failure.details}</p>
              </details>
            ) : null}
          </div>
        ) : null}
        {cancelled ? <p>Nothing was saved. Your previous data is unchanged.</p> : null}
        {failure?.reportable && site && event.error ? (
          <div className="import-report">
            <p className="import-note">
              Opens the feedback form on {site} with the error filled in. Nothing is sent until you send the form, and
              your email address is optional.
            </p>
            <button type="button" className="btn" onClick={() => onReport(reportText(memory, event.error!))}>
              Report this problem
            </button>
          </div>
        ) : null}
        <div className="dialog-footer">
          {running ? (
            <button type="button" className="btn" disabled={event.state === "ready"} onClick={onCancel}>
              Cancel
            </button>
          ) : (
            <button ref={close} type="button" className="btn btn-primary" onClick={onClose}>
              Close
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

function Bar({ fraction, label, small }: { fraction: number; label?: string; small?: boolean }) {
  const value = wholePercent(fraction);
  return (
    <div
      className={small ? "bar bar-small" : "bar"}
      role="progressbar"
      aria-label={label}
      aria-hidden={label ? undefined : true}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
    >
      <span className="bar-fill" style={{ width: `${Math.min(100, Math.max(0, fraction * 100))}%` }} />
    </div>
  );
}

function Steps({ event, memory }: { event: ImportEvent; memory: ProgressMemory }) {
  // Once ready, while the card waits for the new snapshot, every step is done.
  const marks = event.state === "ready" ? IMPORT_STEPS.map(() => "done" as const) : stepMarks(memory.step);
  return (
    <ol className="import-steps">
      {IMPORT_STEPS.map((step, i) => {
        const mark = marks?.[i] ?? "todo";
        const counted = num(event.done) && num(event.total);
        return (
          <li key={step.key} className={marks ? `step step-${mark}` : "step"} aria-current={marks && mark === "active" ? "step" : undefined}>
            <span className="step-label">
              {step.label}
              {marks && mark === "done" ? <span className="visually-hidden"> (done)</span> : null}
            </span>
            {marks && mark === "active" ? (
              <>
                <span className="step-count">
                  {counted ? `${thousands(event.done!)} of ${thousands(event.total!)}` : `${wholePercent(memory.stepProgress)}%`}
                </span>
                <Bar fraction={memory.stepProgress} small />
              </>
            ) : null}
          </li>
        );
      })}
    </ol>
  );
}
