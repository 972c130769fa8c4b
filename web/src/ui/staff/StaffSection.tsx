// The Staff section: the filter panel with its pending and applied copies, the
// Show picker, Compare with my staff and the results, searched with the top
// bar's text. It fetches its reference data on entry and opens the staff card.
import { useEffect, useState } from "react";
import type { ShortlistSummary } from "../../client/types";
import { display } from "../../lib/display";
import {
  applyPanel,
  chooseRole,
  clearCompare,
  compareFilters,
  compareStatus,
  DEFAULT_STAFF_FILTERS,
  DEFAULT_STAFF_SORT,
  jobOptionLabel,
  readBenchmark,
  readStaffJobs,
  readStaffRoles,
  roleGroups,
  roleMinOfStars,
  sameFilters,
  showEntryLabel,
  staffRequest,
  starsOfRoleMin,
  weightsHint,
  withFilter,
  withList,
  type Availability,
  type CompareContext,
  type InterestMin,
  type StaffFilters,
  type StaffJobEntry,
  type StaffRole,
  type StaffSort,
} from "../../lib/staff";
import { halfStarMin, halfStars, starText } from "../../lib/stars";
import { NumberField, Segmented } from "../filters/controls";
import { useFrame } from "../frame/api";
import { StaffCard } from "./StaffCard";
import { StaffTable } from "./StaffTable";
import "../players/players.css";
import "./staff.css";

const AVAILABILITY: { value: Availability; label: string }[] = [
  { value: "all", label: "All" },
  { value: "employed", label: "At a club" },
  { value: "unattached", label: "Free agents" },
];
const STAR_COUNTS = [10, 9, 8, 7, 6, 5, 4, 3, 2];

export function StaffSection() {
  const api = useFrame();
  const { client, myClub } = api;
  const hideAbility = display.hideAbility;
  const [pending, setPending] = useState<StaffFilters>({ ...DEFAULT_STAFF_FILTERS });
  const [applied, setApplied] = useState<StaffFilters>({ ...DEFAULT_STAFF_FILTERS });
  const [sort, setSort] = useState<StaffSort>({ ...DEFAULT_STAFF_SORT });
  const [roles, setRoles] = useState<StaffRole[]>([]);
  const [jobs, setJobs] = useState<StaffJobEntry[]>([]);
  const [lists, setLists] = useState<ShortlistSummary[]>([]);
  const [listsAsked, setListsAsked] = useState(0);
  const [context, setContext] = useState<CompareContext | null>(null);
  const [comparing, setComparing] = useState(false);
  const [open, setOpen] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    // Without the roles the job select stays empty too: both come with the panel's reference data.
    client.staffRoles().then(
      (reply) => {
        if (!current) return;
        setRoles(readStaffRoles(reply));
        client.staffJobs().then(
          (j) => current && setJobs(readStaffJobs(j)),
          () => undefined,
        );
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [client]);

  useEffect(() => {
    let current = true;
    client.listShortlists().then(
      (reply) => current && setLists(Array.isArray(reply) ? reply : []),
      () => current && setLists([]),
    );
    return () => {
      current = false;
    };
  }, [client, listsAsked]);

  const request = staffRequest(applied, sort, { text: api.staffSearch, myClubUid: myClub?.uid ?? null, hideAbility });
  const appliedRole = roles.find((r) => r.key === applied.role) ?? null;
  const pendingRole = roles.find((r) => r.key === pending.role) ?? null;
  const changed = !sameFilters(pending, applied);

  function apply() {
    const next = applyPanel(pending, applied, sort);
    setApplied(next.applied);
    setSort(next.sort);
  }

  async function compare() {
    if (!myClub || !pendingRole) return;
    setComparing(true);
    try {
      const benchmark = readBenchmark(await client.staffBenchmark(pendingRole.key, myClub.uid));
      const filters = compareFilters(pending, myClub.uid, benchmark);
      setPending(filters);
      setApplied(filters);
      setSort({ field: "role", direction: "desc" });
      setContext({ role: pendingRole.key, roleLabel: pendingRole.label, benchmark, filters });
    } catch {
      // A failed benchmark changes nothing.
    } finally {
      setComparing(false);
    }
  }

  function clear() {
    setPending((f) => clearCompare(f));
    setApplied((f) => clearCompare(f));
    setContext(null);
  }

  const status = context && myClub && sameFilters(applied, context.filters) ? compareStatus(context, applied, myClub.name, hideAbility) : null;

  const picker = (
    <label className="show-picker">
      <span>Show</span>
      <select
        aria-label="Show"
        value={applied.listId ?? ""}
        onChange={(e) => {
          const next = withList(pending, applied, e.target.value || null);
          setPending(next.pending);
          setApplied(next.applied);
        }}
      >
        <option value="">All staff</option>
        {lists.map((l) => (
          <option key={l.id} value={l.id}>
            {showEntryLabel(l)}
          </option>
        ))}
      </select>
    </label>
  );

  return (
    <div className="staff">
      <form
        className="staff-panel"
        aria-label="Staff filters"
        onSubmit={(e) => {
          e.preventDefault();
          apply();
        }}
      >
        <div className="staff-panel-body">
          <fieldset className="staff-group">
            <legend>Who</legend>
            <Segmented label="Availability" value={pending.availability ?? "all"} choices={AVAILABILITY} onChange={(v) => setPending(withFilter(pending, "availability", v))} small />
            <label className="staff-field">
              <span>Current job</span>
              <select
                aria-label="Current job"
                value={pending.jobCode !== undefined ? String(pending.jobCode) : ""}
                onChange={(e) => setPending(withFilter(pending, "jobCode", e.target.value === "" ? null : Number(e.target.value)))}
              >
                <option value="">Any job</option>
                {jobs.map((j) => (
                  <option key={j.code} value={String(j.code)}>
                    {jobOptionLabel(j)}
                  </option>
                ))}
              </select>
            </label>
            <div className="staff-field range-control">
              <span className="control-label">Age</span>
              <NumberField label="Age minimum" value={pending.ageMin} max={99} start={0} placeholder="0" onChange={(v) => setPending(withFilter(pending, "ageMin", v))} />
              <span aria-hidden="true">–</span>
              <NumberField label="Age maximum" value={pending.ageMax} max={99} start={75} placeholder="75" onChange={(v) => setPending(withFilter(pending, "ageMax", v))} />
            </div>
            {hideAbility ? (
              <label className="staff-field">
                <span>Ability</span>
                <select
                  aria-label="Ability"
                  value={typeof pending.caMin === "number" && pending.caMin > 0 ? String(halfStars(pending.caMin)) : ""}
                  onChange={(e) => setPending(withFilter(pending, "caMin", e.target.value ? halfStarMin(Number(e.target.value)) : null))}
                >
                  <option value="">Any ability</option>
                  {STAR_COUNTS.map((h) => (
                    <option key={h} value={String(h)}>{`${starText(h)} or more`}</option>
                  ))}
                </select>
              </label>
            ) : (
              <label className="staff-field">
                <span>CA at least</span>
                <NumberField label="CA at least" value={pending.caMin} max={200} placeholder="0–200" onChange={(v) => setPending(withFilter(pending, "caMin", v))} />
              </label>
            )}
          </fieldset>

          <fieldset className="staff-group">
            <legend>Role suitability</legend>
            <label className="staff-field">
              <span>Role</span>
              <select aria-label="Role" value={pending.role ?? ""} onChange={(e) => setPending(chooseRole(pending, e.target.value || null))}>
                <option value="">Any role</option>
                {roleGroups(roles).map((g) => (
                  <optgroup key={g.group} label={g.group}>
                    {g.roles.map((r) => (
                      <option key={r.key} value={r.key}>
                        {r.label}
                      </option>
                    ))}
                  </optgroup>
                ))}
              </select>
            </label>
            {pendingRole ? (
              <>
                {hideAbility ? (
                  <label className="staff-field">
                    <span>Role fit at least</span>
                    <select
                      aria-label="Role fit at least"
                      value={starsOfRoleMin(pending.roleMin) !== null ? String(starsOfRoleMin(pending.roleMin)) : ""}
                      onChange={(e) => setPending(withFilter(pending, "roleMin", e.target.value ? roleMinOfStars(Number(e.target.value)) : null))}
                    >
                      <option value="">Any fit</option>
                      {STAR_COUNTS.map((h) => (
                        <option key={h} value={String(h)}>{`${starText(h)} or more`}</option>
                      ))}
                    </select>
                  </label>
                ) : (
                  <label className="staff-field">
                    <span>Minimum role score</span>
                    <NumberField
                      label="Minimum role score"
                      value={pending.roleMin}
                      max={100}
                      placeholder="Minimum score, 5 to 100"
                      onChange={(v) => setPending(withFilter(pending, "roleMin", v))}
                    />
                  </label>
                )}
                <p className="staff-hint">{weightsHint(pendingRole, hideAbility)}</p>
                {myClub ? (
                  <>
                    <button type="button" className="btn btn-small" disabled={comparing} onClick={() => void compare()}>
                      Compare with my staff
                    </button>
                    <p className="staff-hint">{`Finds people who score higher in this role than anyone at ${myClub.name}, leaving your own staff out.`}</p>
                  </>
                ) : null}
              </>
            ) : null}
          </fieldset>

          {myClub ? (
            <div className="staff-group staff-interest">
              <label className="staff-field">
                <span>{`Would join ${myClub.name}`}</span>
                <select
                  aria-label={`Would join ${myClub.name}`}
                  value={pending.interestMin ?? ""}
                  onChange={(e) => setPending(withFilter(pending, "interestMin", (e.target.value || null) as InterestMin | null))}
                >
                  <option value="">Anyone</option>
                  <option value="likely">Likely only</option>
                  <option value="possible">Likely or uncertain</option>
                </select>
              </label>
              <p className="staff-hint">Quorvane's estimate from club size, contract, ambition and loyalty. FM doesn't store staff interest.</p>
            </div>
          ) : null}

          <p className="staff-hint">Covers staff at clubs and free agents. Attribute names and FM's words for them are checked against FM27's staff screens.</p>
        </div>
        <footer className="staff-panel-footer">
          <span className="staff-panel-status" role="status">
            {changed ? "Changes not applied" : "Filters applied to list"}
          </span>
          <button type="button" className="btn btn-small" onClick={() => setPending({ ...DEFAULT_STAFF_FILTERS })}>
            Reset
          </button>
          <button type="submit" className="btn btn-small btn-primary" disabled={!changed}>
            Apply
          </button>
        </footer>
      </form>

      <StaffTable
        client={client}
        request={request}
        sort={sort}
        onSort={setSort}
        role={appliedRole}
        withInterest={myClub !== null}
        selected={open}
        onOpen={setOpen}
        picker={picker}
        status={
          status ? (
            <p className="compare-status" role="status">
              {status.before}
              {status.bold ? <b>{status.bold}</b> : null}
              {status.after}{" "}
              <button type="button" className="link" onClick={clear}>
                Clear
              </button>
            </p>
          ) : null
        }
      />

      {open ? (
        <StaffCard
          client={client}
          uid={open}
          roles={roles}
          myClub={myClub}
          onClose={() => setOpen(null)}
          onListsChanged={() => setListsAsked((n) => n + 1)}
        />
      ) : null}
    </div>
  );
}
