// The role weights editor, opened from the settings' Advanced section: one
// role at a time, of the player or the staff roles, each change sent at once
// and both lists read again from the host, which scores every role.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorMessage } from "../../client";
import type { RoleKind, WeightPairs } from "../../client/types";
import {
  addableGroups,
  customCount,
  playerRoles,
  roleSections,
  staffRoles,
  WEIGHT_STEPS,
  weightRows,
  weightsToSend,
  withAdded,
  without,
  withWeight,
  type EditorRole,
} from "../../lib/role-weights";
import { keyWords } from "../../lib/words";
import { useFrame } from "../frame/api";
import { Choice } from "./controls";

const STEPS = Array.from({ length: WEIGHT_STEPS }, (_, i) => i + 1);

export function RoleWeightsEditor({ onClose }: { onClose(): void }) {
  const f = useFrame();
  const { client } = f;
  const [kind, setKind] = useState<RoleKind>("player");
  const [lists, setLists] = useState<Record<RoleKind, EditorRole[]>>({ player: [], staff: [] });
  const [selected, setSelected] = useState<Record<RoleKind, string | null>>({ player: null, staff: null });
  const [search, setSearch] = useState("");
  const [error, setError] = useState<string | null>(null);
  const reloads = useRef(0);
  const done = useRef<HTMLButtonElement>(null);

  const reload = useCallback(async () => {
    const seq = ++reloads.current;
    try {
      const [players, staff] = await Promise.all([client.roleCatalogue(), client.staffRoles()]);
      if (seq === reloads.current) setLists({ player: playerRoles(players), staff: staffRoles(staff) });
    } catch (err) {
      if (seq === reloads.current) setError(errorMessage(err, "Roles could not be loaded"));
    }
  }, [client]);

  useEffect(() => {
    void reload();
    done.current?.focus();
  }, [reload]);

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      onClose();
    };
    document.addEventListener("keydown", key);
    return () => document.removeEventListener("keydown", key);
  }, [onClose]);

  const roles = lists[kind];
  const role = roles.find((r) => r.id === selected[kind]) ?? roles[0] ?? null;

  /** A new list for the role, or null to go back to the shipped weights. */
  const changeRole = async (target: EditorRole, list: WeightPairs | null) => {
    const roleKind = kind;
    setError(null);
    reloads.current++;
    setLists((l) => ({
      ...l,
      [roleKind]: l[roleKind].map((r) =>
        r.id === target.id ? { ...r, weights: list ?? r.shipped, custom: list !== null } : r,
      ),
    }));
    try {
      await client.setRoleWeights(roleKind, target.id, weightsToSend(list, target.shipped));
    } catch (err) {
      setError(errorMessage(err, "The weights could not be saved"));
      await reload();
      return;
    }
    await reload();
    f.raiseRefresh();
  };

  const resetAll = async () => {
    setError(null);
    try {
      await client.resetRoleWeights();
    } catch (err) {
      setError(errorMessage(err, "Reset failed"));
      return;
    }
    await reload();
    f.raiseRefresh();
  };

  const custom = customCount(lists.player, lists.staff);
  const sections = roleSections(roles, kind === "player" ? search : "");

  return (
    <div className="overlay role-weights-overlay">
      <div className="dialog role-weights" role="dialog" aria-modal="true" aria-labelledby="role-weights-title">
        <h2 id="role-weights-title">Role weights</h2>
        <p className="dialog-message">
          How much each attribute counts in Quorvane's role scores: the Better searches, role filters, best XI, similar players
          and staff ratings. Only Quorvane's scores change; your save is never touched.
        </p>
        <Choice
          label="Kind of role"
          value={kind}
          options={[
            { value: "player", label: "Player roles" },
            { value: "staff", label: "Staff roles" },
          ]}
          onChoose={(k) => {
            setKind(k);
            setSearch("");
          }}
        />
        <div className="role-weights-body">
          <div className="role-list">
            {kind === "player" ? (
              <input
                type="search"
                className="role-search"
                placeholder="Find a role"
                aria-label="Find a role"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
            ) : null}
            <div className="role-list-scroll">
              {sections.length === 0 && roles.length > 0 ? <p className="role-none">No role matches.</p> : null}
              {sections.map((sec) => (
                <div key={sec.section} className="role-section">
                  {kind === "player" ? <h4>{sec.section}</h4> : null}
                  {sec.roles.map((r) => (
                    <button
                      key={r.id}
                      type="button"
                      className="role-entry"
                      aria-pressed={r.id === role?.id}
                      onClick={() => setSelected((s) => ({ ...s, [kind]: r.id }))}
                    >
                      <span>{r.name}</span>
                      {r.custom ? (
                        <span className="role-yours" title="Uses your weights">
                          Yours
                        </span>
                      ) : null}
                    </button>
                  ))}
                </div>
              ))}
            </div>
          </div>
          {role ? <RoleDetail role={role} kind={kind} hideHidden={f.settings.hideHidden === true} onChange={changeRole} /> : null}
        </div>
        <footer className="dialog-footer role-weights-footer">
          {error ? (
            <p className="settings-alert role-weights-error" role="alert">
              {error}
            </p>
          ) : null}
          <button type="button" className="btn" disabled={custom === 0} onClick={() => void resetAll()}>
            Reset all roles{custom ? ` (${custom})` : ""}
          </button>
          <button ref={done} type="button" className="btn btn-primary" onClick={onClose}>
            Done
          </button>
        </footer>
      </div>
    </div>
  );
}

function RoleDetail(p: {
  role: EditorRole;
  kind: RoleKind;
  hideHidden: boolean;
  onChange(role: EditorRole, list: WeightPairs | null): void;
}) {
  const { role, kind } = p;
  const rows = weightRows(role);
  const groups = addableGroups(role, kind, p.hideHidden);
  const only = rows.length === 1;
  return (
    <div className="role-detail" aria-label={role.name}>
      <h3>{role.name}</h3>
      <p className="role-note">
        {role.custom ? "Your weights" : kind === "player" ? "FM's key ×3 and preferable ×2" : "Quorvane's weights"}
      </p>
      <ul className="weight-rows">
        {rows.map((row) => {
          const name = keyWords(row.key);
          return (
            <li key={row.key} className="weight-row">
              <span className="weight-name">{name}</span>
              <span className="weight-bars" role="radiogroup" aria-label={`${name} weight`}>
                {STEPS.map((step) => (
                  <button
                    key={step}
                    type="button"
                    role="radio"
                    aria-checked={row.weight === step}
                    aria-label={`${step} of ${WEIGHT_STEPS}`}
                    title={`Counts ×${step}`}
                    className={step <= row.weight ? "weight-bar lit" : "weight-bar"}
                    style={{ height: 6 + 3 * step }}
                    onClick={() => step !== row.weight && p.onChange(role, withWeight(role.weights, row.key, step))}
                  />
                ))}
              </span>
              <span className="weight-times">×{row.weight}</span>
              <span className="weight-share" title="Share of the score">
                {row.share}%
              </span>
              <span className="weight-was">{row.was === "added" ? "added" : row.was !== null ? `was ×${row.was}` : ""}</span>
              <button
                type="button"
                className="btn btn-ghost btn-small weight-remove"
                aria-label={`Stop counting ${name}`}
                title={only ? "A role needs at least one attribute" : "Stop counting this"}
                disabled={only}
                onClick={() => p.onChange(role, without(role.weights, row.key))}
              >
                ✕
              </button>
            </li>
          );
        })}
      </ul>
      {groups.length ? (
        <label className="settings-row role-add">
          <span>Add an attribute</span>
          <select
            value=""
            onChange={(e) => e.target.value && p.onChange(role, withAdded(role.weights, e.target.value))}
          >
            <option value="">Choose…</option>
            {groups.map((g) => (
              <optgroup key={g.name} label={g.name}>
                {g.keys.map((k) => (
                  <option key={k} value={k}>
                    {keyWords(k)}
                  </option>
                ))}
              </optgroup>
            ))}
          </select>
        </label>
      ) : null}
      {role.custom ? (
        <button type="button" className="btn btn-small role-back" onClick={() => p.onChange(role, null)}>
          {kind === "player" ? "Back to FM's weights" : "Back to Quorvane's weights"}
        </button>
      ) : null}
    </div>
  );
}
