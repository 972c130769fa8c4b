// The staff card: a modal over the Staff section with the header (name, copy
// button, meta line, job tag, ability), the job, whether he would join the
// user's club, the user's lists, his best roles and his attributes by group.
import { useEffect, useRef, useState } from "react";
import { errorMessage, type CommandClient } from "../../client";
import type { Assessment, StaffListMembership } from "../../client/types";
import { gameDate } from "../../lib/dates";
import { display } from "../../lib/display";
import { wage } from "../../lib/money";
import { scrubReason } from "../../lib/scouting";
import { bestRoleFits, numOf, presentGroups, roleLine, textOf, weightsText, type StaffDetail, type StaffRole } from "../../lib/staff";
import { halfStars, roleHalfStars } from "../../lib/stars";
import { familiarityWord, interestLabel, keyWords } from "../../lib/words";
import type { MyClub } from "../frame/api";
import { ListLoader } from "../players/ListLoader";
import { AbilityRuler } from "../shared/AbilityRuler";
import { CardDialog } from "../shared/CardDialog";
import { CopyName } from "../shared/CopyName";
import { useOverlayLayer } from "../shared/overlays";
import { attributeBand, Nation, Stars } from "../shared/values";
import "../card/card.css";

export interface StaffCardProps {
  client: CommandClient;
  uid: string;
  roles: readonly StaffRole[];
  myClub: MyClub | null;
  onClose(): void;
  /** After a list membership changed. */
  onListsChanged(): void;
}

/** A reply that belongs to the uid it was asked for; null while none has come. */
function useReply<T>(uid: string, ask: (() => Promise<T>) | null): { value: T | null; error: string | null; done: boolean } {
  const [state, setState] = useState<{ uid: string; value: T | null; error: string | null } | null>(null);
  const asked = useRef(ask);
  asked.current = ask;
  const wanted = ask !== null;
  // One request per uid, also when the effect runs twice for the same one (as strict mode does).
  const inFlight = useRef<{ uid: string; promise: Promise<T> } | null>(null);
  useEffect(() => {
    let current = true;
    const run = asked.current;
    if (!run) {
      setState({ uid, value: null, error: null });
      return;
    }
    if (inFlight.current?.uid !== uid) inFlight.current = { uid, promise: run() };
    inFlight.current.promise.then(
      (value) => current && setState({ uid, value: value ?? null, error: null }),
      (err) => current && setState({ uid, value: null, error: errorMessage(err, "That staff member could not be loaded") }),
    );
    return () => {
      current = false;
    };
  }, [uid, wanted]);
  if (!state || state.uid !== uid) return { value: null, error: null, done: false };
  return { ...state, done: true };
}

export function StaffCard(p: StaffCardProps) {
  const { client, uid } = p;
  const isTop = useOverlayLayer();
  const dialog = useRef<HTMLDivElement>(null);
  const detail = useReply<StaffDetail>(uid, () => client.getStaff(uid));
  const clubUid = p.myClub?.uid ?? null;
  const interest = useReply<Assessment>(uid, clubUid ? () => client.staffInterest(uid, clubUid) : null);
  const fetchedLists = useReply<StaffListMembership[]>(uid, () => client.staffLists(uid));
  // The boxes as the host last confirmed them.
  const [lists, setLists] = useState<StaffListMembership[] | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  useEffect(() => {
    setLists(fetchedLists.done && Array.isArray(fetchedLists.value) ? fetchedLists.value : null);
  }, [fetchedLists.done, fetchedLists.value]);

  const live = useRef(p);
  live.current = p;
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    dialog.current?.focus();
    return () => {
      if (before && before.isConnected && before !== document.body) before.focus();
    };
  }, []);
  useEffect(() => {
    function onKey(e: KeyboardEvent) {
      if (e.key !== "Escape" || !isTop()) return;
      e.preventDefault();
      live.current.onClose();
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isTop]);

  async function toggle(list: StaffListMembership) {
    if (busy) return;
    setBusy(list.id);
    try {
      await client.setStaffMember(list.id, uid, !list.member);
      setLists((ls) => (ls ?? []).map((l) => (l.id === list.id ? { ...l, member: !list.member } : l)));
      live.current.onListsChanged();
    } catch {
      // The box stays as the host has it.
    } finally {
      setBusy(null);
    }
  }

  const d = detail.value;
  const name = d ? textOf(d, "name") : null;
  return (
    <CardDialog
      dialogRef={dialog}
      className={display.hideAbility ? "player-card staff-card hide-ability" : "player-card staff-card"}
      label={name ? `${name}, staff card` : "Staff card"}
      onClose={p.onClose}
    >
        <div className="card-buttons">
          <button type="button" className="btn btn-ghost btn-small" aria-label="Close staff card" title="Close (Esc)" onClick={p.onClose}>
            ✕
          </button>
        </div>
        {detail.error ? (
          <p className="card-error" role="alert">
            {detail.error}
          </p>
        ) : !d ? (
          <ListLoader label="Loading staff member…" />
        ) : (
          <>
            <Header detail={d} />
            <div className="card-columns three staff-columns">
              <div className="card-column">
                <JobBlock detail={d} />
                {interest.value ? <WouldJoin reply={interest.value} clubName={p.myClub?.name ?? ""} /> : null}
                {lists && lists.length ? (
                  <section className="card-block" aria-labelledby="staff-lists">
                    <h3 id="staff-lists">My lists</h3>
                    <ul className="scouting-lists">
                      {lists.map((l) => (
                        <li key={l.id}>
                          <label className="check">
                            <input type="checkbox" checked={l.member === true} disabled={busy !== null} onChange={() => void toggle(l)} />
                            {l.kind === "favourites" ? "★ Favourites" : l.name}
                          </label>
                        </li>
                      ))}
                    </ul>
                    <p className="card-note">Lists are shared with players; the Staff view's Show picker lists the staff on each.</p>
                  </section>
                ) : null}
                <BestRoles detail={d} roles={p.roles} />
              </div>
              <div className="card-column">
                <Groups detail={d} names={["Coaching"]} />
              </div>
              <div className="card-column">
                <Groups detail={d} names={["Mental", "Knowledge", "Medical and analysis"]} />
              </div>
            </div>
          </>
        )}
    </CardDialog>
  );
}

function Header({ detail: d }: { detail: StaffDetail }) {
  const name = textOf(d, "name");
  const age = numOf(d, "age");
  const nation = textOf(d, "nation");
  const employed = d.employed === true;
  const job = textOf(d, "job");
  const ca = numOf(d, "ca");
  const pa = numOf(d, "pa");
  return (
    <div className="card-header">
      <div className="card-title-row">
        <h2 className="card-name">{name ?? "Unnamed"}</h2>
        {name ? <CopyName name={name} /> : null}
      </div>
      <p className="card-facts">
        {age !== null ? <span>{age} years old</span> : null}
        {nation ? <Nation name={nation} /> : null}
        {employed ? textOf(d, "clubName") ? <span>{textOf(d, "clubName")}</span> : null : <span>Free agent</span>}
      </p>
      {employed && job ? (
        <ul className="card-tags" aria-label="Job">
          <li className="card-tag tag-plain">{job}</li>
        </ul>
      ) : null}
      {display.hideAbility ? (
        <div className="card-ability stars-mode">
          <span>
            Ability <Stars halfStars={halfStars(ca)} label="Ability" />
          </span>
          <span>
            Potential <Stars halfStars={halfStars(pa !== null && pa > 0 ? pa : null)} label="Potential" />
          </span>
        </div>
      ) : (
        <AbilityRuler ca={ca} pa={pa !== null && pa > 0 ? pa : null} />
      )}
    </div>
  );
}

function JobBlock({ detail: d }: { detail: StaffDetail }) {
  const employed = d.employed === true;
  const personality = textOf(d, "personalityLabel");
  const terms: [string, string][] = [["Role", roleLine(d)]];
  if (employed) terms.push(["Wage", wage(numOf(d, "wage"))], ["Contract", gameDate(textOf(d, "contractEnd"))]);
  if (personality) terms.push(["Personality", personality]);
  return (
    <section className="card-block" aria-labelledby="staff-job">
      <h3 id="staff-job">The job</h3>
      <dl className="deal">
        {terms.map(([term, value]) => (
          <div key={term} className="deal-term">
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function WouldJoin({ reply, clubName }: { reply: Assessment; clubName: string }) {
  const name = typeof reply.clubName === "string" && reply.clubName ? reply.clubName : clubName;
  const tier = typeof reply.tier === "string" ? reply.tier : null;
  const reasons = Array.isArray(reply.reasons) ? reply.reasons.filter((r): r is string => typeof r === "string") : [];
  const sw = { hideAbility: false, hideHidden: display.hideHidden };
  return (
    <section className="card-block" aria-labelledby="staff-join">
      <h3 id="staff-join">{`Would they join ${name}?`}</h3>
      {reply.state === "own" ? (
        <p>Already on your staff.</p>
      ) : (
        <>
          <p className="staff-join-tier">
            <span className={`chip chip-${tier ?? "unknown"}`}>{interestLabel(tier)}</span> <span className="value-muted">Quorvane estimate</span>
          </p>
          {reasons.length ? (
            <ul className="staff-reasons">
              {reasons.map((r, i) => (
                <li key={i}>{display.hideHidden ? scrubReason(r, sw) : r}</li>
              ))}
            </ul>
          ) : null}
        </>
      )}
    </section>
  );
}

function BestRoles({ detail, roles }: { detail: StaffDetail; roles: readonly StaffRole[] }) {
  const fits = bestRoleFits(detail.roleFits);
  if (!fits.length) return null;
  const byKey = new Map(roles.map((r) => [r.key, r]));
  return (
    <section className="card-block" aria-labelledby="staff-roles">
      <h3 id="staff-roles">Best roles</h3>
      <ul className="role-list">
        {fits.map((f) => {
          const weights = byKey.get(f.key)?.weights;
          return (
            <li key={f.key} className="role-row" title={weights?.length ? weightsText(weights) : undefined}>
              <span className="role-name">
                <span className="role-label">{f.label}</span>
              </span>
              {display.hideAbility ? (
                <Stars halfStars={roleHalfStars(f.score)} label="Role fit" />
              ) : (
                <span className="role-meter">
                  <span className="role-bar" aria-hidden="true">
                    <span className="role-fill" style={{ width: `${Math.max(0, Math.min(100, f.score ?? 0))}%` }} />
                  </span>
                  <span className="role-number">{f.score !== null ? Math.round(f.score) : "—"}</span>
                </span>
              )}
            </li>
          );
        })}
      </ul>
      <p className="card-note">Quorvane's score from the attributes each role needs; hover a role for its weights.</p>
    </section>
  );
}

function Groups({ detail, names }: { detail: StaffDetail; names: string[] }) {
  const attrs = (detail.attributes && typeof detail.attributes === "object" ? detail.attributes : {}) as Record<string, number>;
  const groups = presentGroups(attrs).filter((g) => names.includes(g.name));
  return (
    <>
      {groups.map((g) => (
        <section key={g.name} className="card-block staff-attributes" aria-label={g.name}>
          <h3>{g.name}</h3>
          <ul className="attribute-list">
            {g.keys.map((k) => {
              const v = attrs[k]!;
              return (
                <li key={k} className="attribute-row" data-key={k}>
                  <span className="attribute-name">{keyWords(k)}</span>
                  <span className="attribute-values">
                    <span className="value-muted staff-word">{familiarityWord(v)}</span>
                    <span className={`attribute-value band-${attributeBand(v)}`}>{v}</span>
                  </span>
                </li>
              );
            })}
          </ul>
        </section>
      ))}
    </>
  );
}
