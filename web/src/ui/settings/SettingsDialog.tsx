// The settings dialog (the frame's settingsDialog place): the UI settings, the
// host's switches around them, storage, the version with the update check,
// and the way into the role weights editor. Every change applies at once and
// goes to the frame as a whole record; Done or Escape is the only way out.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorMessage } from "../../client";
import { SAME_AS_FM } from "../../client/settings";
import type { Currency, FmCurrency, SavesFolder, SnapshotStorage, UiSettings } from "../../client/types";
import {
  currencyHint,
  currencyOptions,
  defaultSettings,
  followedHint,
  paOfStars,
  PA_STAR_OPTIONS,
  paStarCount,
  readCurrencies,
  resetEnabled,
  roleWeightsLine,
  savesFolderHint,
  sortDirectionOptions,
  sortFieldOptions,
  storageHint,
  WONDERKID_AGE,
  WONDERKID_ALERT,
  WONDERKID_PA,
  wonderkidCommit,
  wonderkidValues,
  type WonderkidFields,
} from "../../lib/preferences";
import { customCount, playerRoles, staffRoles } from "../../lib/role-weights";
import { updateAnnounced } from "../../lib/update";
import { useFrame } from "../frame/api";
import { GemMark, LensMark } from "../frame/marks";
import { useUpdates } from "../update/updates";
import { Choice, SettingsSection, Switch } from "./controls";
import { RoleWeightsEditor } from "./RoleWeightsEditor";
import "./settings.css";

const fieldsOf = (s: UiSettings): WonderkidFields => ({ age: String(s.wonderkidMaxAge), pa: String(s.wonderkidMinPa) });
const KEPT = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];

export function SettingsDialog() {
  const f = useFrame();
  const { client, settings, overview } = f;
  const latest = useRef(settings);
  latest.current = settings;

  const [fields, setFields] = useState<WonderkidFields>(() => fieldsOf(settings));
  const fieldsRef = useRef(fields);
  fieldsRef.current = fields;
  const [folder, setFolder] = useState<SavesFolder | null>(null);
  const [folderError, setFolderError] = useState<string | null>(null);
  const [storage, setStorage] = useState<SnapshotStorage | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [customRoles, setCustomRoles] = useState<number | null>(null);
  const [currencies, setCurrencies] = useState<Currency[]>([]);
  const [fmCurrency, setFmCurrency] = useState<FmCurrency | null>(null);
  const [editing, setEditing] = useState(false);
  const editingRef = useRef(editing);
  editingRef.current = editing;
  const done = useRef<HTMLButtonElement>(null);

  // The record the next change builds on, ahead of the frame's next render.
  const store = useCallback(
    (next: UiSettings, opts?: { applyTheme?: boolean }) => {
      latest.current = next;
      return f.changeSettings(next, opts);
    },
    [f],
  );
  const change = useCallback(
    (patch: Partial<UiSettings>, opts?: { applyTheme?: boolean }) => store({ ...latest.current, ...patch }, opts),
    [store],
  );

  const fetchStorage = useCallback(() => {
    client.snapshotStorage().then(
      (s) => setStorage(s && typeof s === "object" ? s : null),
      () => setStorage(null),
    );
  }, [client]);

  const fetchRoleCount = useCallback(() => {
    Promise.all([client.roleCatalogue(), client.staffRoles()]).then(
      ([players, staff]) => setCustomRoles(customCount(playerRoles(players), staffRoles(staff))),
      () => setCustomRoles(null),
    );
  }, [client]);

  const activeId = f.active?.id ?? null;
  useEffect(() => {
    client.appVersion().then(
      (v) => setVersion(typeof v === "string" && v ? v : null),
      () => setVersion(null),
    );
    fetchRoleCount();
    fetchStorage();
    client.savesFolder().then(
      (sf) => setFolder(sf && typeof sf === "object" ? sf : null),
      () => setFolder(null),
    );
    done.current?.focus();
  }, [client, fetchRoleCount, fetchStorage]);

  useEffect(() => {
    setCurrencies([]);
    setFmCurrency(null);
    if (!activeId) return;
    client.currencies().then((list) => setCurrencies(readCurrencies(list)), () => setCurrencies([]));
    client.fmCurrency().then(
      (fm) => setFmCurrency(fm && typeof fm === "object" ? fm : null),
      () => setFmCurrency(null),
    );
  }, [client, activeId]);

  // ---- wonderkids ----
  const commitWonderkids = useCallback(() => {
    const next = wonderkidCommit(fieldsRef.current, latest.current);
    if (next) void store(next);
  }, [store]);

  const close = useCallback(() => {
    commitWonderkids();
    f.setSettingsOpen(false);
  }, [commitWonderkids, f]);

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      // The role weights editor closes on its own Escape (and marks it handled).
      if (e.key !== "Escape" || e.defaultPrevented || editingRef.current) return;
      e.preventDefault();
      close();
    };
    document.addEventListener("keydown", key);
    return () => document.removeEventListener("keydown", key);
  }, [close]);

  const chooseStars = (count: number) => {
    const validBefore = wonderkidValues(fieldsRef.current) !== null;
    const next = { ...fieldsRef.current, pa: String(paOfStars(count)) };
    fieldsRef.current = next;
    setFields(next);
    if (validBefore) commitWonderkids();
  };

  // ---- host switches ----
  const toggle = async (run: () => Promise<unknown>) => {
    try {
      await run();
    } catch {
      return;
    }
    await f.fetchOverview();
  };

  const changeFolder = async (run: () => Promise<SavesFolder | null>) => {
    setFolderError(null);
    try {
      const reply = await run();
      if (reply && typeof reply === "object") {
        setFolder(reply);
        // The start screen lists the new folder's saves.
        void f.fetchOverview();
      }
    } catch (err) {
      setFolderError(errorMessage(err, "That folder could not be used"));
    }
  };

  const resetAll = async () => {
    const defaults = defaultSettings();
    setFields(fieldsOf(defaults));
    fieldsRef.current = fieldsOf(defaults);
    await store(defaults, { applyTheme: true });
    if (overview?.openLastSave === true) await toggle(() => client.setOpenLastSave(false));
  };

  const s = settings;
  const hide = s.hideAbility === true;
  const openLastSave = overview?.openLastSave === true;
  const following = overview?.following ?? null;
  const career = f.active ? overview?.career ?? null : null;
  const wonderkidsValid = wonderkidValues(fields) !== null;
  const typedPa = /^\s*\d+\s*$/.test(fields.pa) ? Number(fields.pa) : s.wonderkidMinPa;
  const currency = typeof s.currency === "string" && s.currency ? s.currency : SAME_AS_FM;

  return (
    <div className="overlay settings-overlay">
      <div className="dialog settings-dialog" role="dialog" aria-modal="true" aria-labelledby="settings-title">
        <h2 id="settings-title">Settings</h2>
        <div className="settings-columns">
          <div className="settings-column">
            <SettingsSection title="Appearance" hint="System follows the desktop theme, switching as it does.">
              <Choice
                label="Appearance"
                value={s.theme}
                options={[
                  { value: "system", label: "System" },
                  { value: "light", label: "Light" },
                  { value: "dark", label: "Dark" },
                ]}
                onChoose={(theme) => void change({ theme }, { applyTheme: true })}
              />
            </SettingsSection>
            <SettingsSection
              title="App icon"
              hint="Changes the window icon while Quorvane is open. The application menu and Files keep the gem."
            >
              <Choice
                label="App icon"
                tiles
                value={s.appIcon === "lens" ? "lens" : "gem"}
                options={[
                  { value: "gem", label: "Gem", picture: <GemMark size={34} /> },
                  { value: "lens", label: "Scout lens", picture: <LensMark size={34} /> },
                ]}
                onChoose={(appIcon) => void change({ appIcon })}
              />
            </SettingsSection>
            <SettingsSection title="Scouting">
              <Switch
                label="Hide CA and PA"
                on={hide}
                onChange={(on) => void change({ hideAbility: on, scoutingChosen: true })}
              />
              <p className="settings-hint">
                Shows ability and potential as stars, as FM's scouts do, for players and staff. Lists sort and filter by stars
                instead of the numbers.
              </p>
              <Switch
                label="Hide hidden attributes"
                on={s.hideHidden === true}
                onChange={(on) => void change({ hideHidden: on, scoutingChosen: true })}
              />
              <p className="settings-hint">
                Leaves out what FM never shows, such as consistency, injury proneness and the figures behind each personality.
                The personality itself stays, as FM shows it once a player is scouted.
              </p>
            </SettingsSection>
            <SettingsSection
              title="Searches"
              hint="Start on sets the football for new player and club searches. FM stores weekly wages; a month is 52 weeks over 12. Recruiting for adds interest estimates for your club; change it any time in the top bar. The Columns button above the player list picks its columns."
            >
              <div className="settings-row">
                <span>Start on</span>
                <Choice
                  label="Start on"
                  value={s.defaultGender === "Female" ? "Female" : "Male"}
                  options={[
                    { value: "Male", label: "Men's" },
                    { value: "Female", label: "Women's" },
                  ]}
                  onChoose={(defaultGender) => void change({ defaultGender })}
                />
              </div>
              <div className="settings-row">
                <span>Show wages</span>
                <Choice
                  label="Show wages"
                  value={s.wagePeriod}
                  options={[
                    { value: "week", label: "Per week" },
                    { value: "month", label: "Per month" },
                    { value: "year", label: "Per year" },
                  ]}
                  onChoose={(wagePeriod) => void change({ wagePeriod })}
                />
              </div>
              <label className="settings-row">
                <span>Show money in</span>
                <select value={currency} onChange={(e) => void change({ currency: e.target.value })}>
                  {currencyOptions(currencies, currency, fmCurrency).map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </select>
              </label>
              <p className="settings-hint settings-currency-hint">{currencyHint(currencies, currency, fmCurrency)}</p>
              <div className="settings-row">
                <span>Sort new searches by</span>
                <span className="settings-pair">
                  <select
                    aria-label="Sort new searches by"
                    value={s.defaultSortField}
                    onChange={(e) => void change({ defaultSortField: e.target.value })}
                  >
                    {sortFieldOptions(hide).map((o) => (
                      <option key={o.value} value={o.value}>
                        {o.label}
                      </option>
                    ))}
                  </select>
                  <select
                    aria-label="Sort direction"
                    value={s.defaultSortDirection}
                    onChange={(e) => void change({ defaultSortDirection: e.target.value === "asc" ? "asc" : "desc" })}
                  >
                    {sortDirectionOptions(s.defaultSortField).map((o) => (
                      <option key={o.value} value={o.value}>
                        {o.label}
                      </option>
                    ))}
                  </select>
                </span>
              </div>
              <Switch
                label="Recruit for my club when a save opens"
                on={s.recruitForMyClub === true}
                onChange={(on) => void change({ recruitForMyClub: on })}
              />
            </SettingsSection>
            {career ? (
              <SettingsSection title="Career" hint="Lists and notes belong to this career.">
                <div className="settings-row">
                  <span className="settings-career">{career.name}</span>
                  <button
                    type="button"
                    className="btn btn-small"
                    onClick={() => {
                      f.setSettingsOpen(false);
                      f.renameCareer();
                    }}
                  >
                    Rename
                  </button>
                </div>
              </SettingsSection>
            ) : null}
            <SettingsSection title="Wonderkids" hint="Used by the Wonderkids filter.">
              <div className="settings-wonderkids">
                <label>
                  Age up to{" "}
                  <input
                    type="number"
                    inputMode="numeric"
                    aria-label="Age up to"
                    min={WONDERKID_AGE.min}
                    max={WONDERKID_AGE.max}
                    value={fields.age}
                    onChange={(e) => setFields({ ...fieldsRef.current, age: e.target.value })}
                    onBlur={commitWonderkids}
                  />
                </label>
                {hide ? (
                  <label>
                    Potential at least{" "}
                    <select value={paStarCount(typedPa)} onChange={(e) => chooseStars(Number(e.target.value))}>
                      {PA_STAR_OPTIONS.map((o) => (
                        <option key={o.count} value={o.count}>
                          {o.text}
                        </option>
                      ))}
                    </select>
                  </label>
                ) : (
                  <label>
                    PA at least{" "}
                    <input
                      type="number"
                      inputMode="numeric"
                      aria-label="PA at least"
                      min={WONDERKID_PA.min}
                      max={WONDERKID_PA.max}
                      value={fields.pa}
                      onChange={(e) => setFields({ ...fieldsRef.current, pa: e.target.value })}
                      onBlur={commitWonderkids}
                    />
                  </label>
                )}
              </div>
              {wonderkidsValid ? null : (
                <p className="settings-alert" role="alert">
                  {WONDERKID_ALERT}
                </p>
              )}
            </SettingsSection>
          </div>
          <div className="settings-column">
            <SettingsSection
              title="On launch"
              hint="At launch and every few hours, Quorvane asks its website which version is newest, and installs it only when you say. Nothing about you or your saves is sent."
            >
              <Switch
                label="Open the last save when Quorvane starts"
                on={openLastSave}
                onChange={(on) => void toggle(() => client.setOpenLastSave(on))}
              />
              <p className="settings-hint">Off: Quorvane starts at your list of loaded saves, so you pick one each time.</p>
              <Switch
                label="Show the welcome screen on start up"
                on={s.showWelcome === true}
                onChange={(on) => void change({ showWelcome: on })}
              />
              <Switch
                label="Check for new versions"
                on={s.checkForUpdates === true}
                onChange={(on) => void change({ checkForUpdates: on })}
              />
              <UpdateRow />
            </SettingsSection>
            <SettingsSection title="Auto-update" hint={followedHint(following)}>
              <Switch
                label="Re-read the save each time you save in Football Manager"
                on={overview?.autoReload === true}
                disabled={!following}
                onChange={(on) => void toggle(() => client.setAutoReload(on))}
              />
            </SettingsSection>
            <SettingsSection title="Saves folder" hint={savesFolderHint(folder)}>
              <div className="settings-row">
                <span className="settings-path" title={folder?.path ?? undefined}>
                  {folder?.path ?? "Not found"}
                </span>
                <span className="settings-pair">
                  <button type="button" className="btn btn-small" onClick={() => void changeFolder(() => client.chooseSavesFolder())}>
                    Change…
                  </button>
                  {folder?.custom === true ? (
                    <button type="button" className="btn btn-small" onClick={() => void changeFolder(() => client.resetSavesFolder())}>
                      Use FM's folder
                    </button>
                  ) : null}
                </span>
              </div>
              {folderError ? (
                <p className="settings-alert" role="alert">
                  {folderError}
                </p>
              ) : null}
            </SettingsSection>
            <SettingsSection title="Storage" hint={storageHint(storage)}>
              <label className="settings-row">
                <span>Snapshots kept per save</span>
                <select
                  value={s.snapshotsKept}
                  onChange={(e) => {
                    void change({ snapshotsKept: Number(e.target.value) }).then(fetchStorage);
                  }}
                >
                  {KEPT.map((n) => (
                    <option key={n} value={n}>
                      {n}
                    </option>
                  ))}
                </select>
              </label>
            </SettingsSection>
            <SettingsSection
              title="Advanced"
              hint="Choose how much each attribute counts in Quorvane's player and staff role scores. Reset to defaults below leaves them as they are."
            >
              <div className="settings-row">
                <span className="settings-role-count">{roleWeightsLine(customRoles)}</span>
                <button type="button" className="btn btn-small" onClick={() => setEditing(true)}>
                  Edit role weights
                </button>
              </div>
            </SettingsSection>
          </div>
        </div>
        <footer className="settings-footer">
          <p className="settings-about">
            Quorvane {version ? <strong>{version}</strong> : null}
            <span> A read-only scout for FM27 saves. It never changes your saves or the running game.</span>
          </p>
          <button
            type="button"
            className="btn"
            title="Appearance, icon, searches, storage, launch and wonderkid settings go back to how Quorvane ships"
            disabled={!resetEnabled(s, openLastSave)}
            onClick={() => void resetAll()}
          >
            Reset to defaults
          </button>
          <button ref={done} type="button" className="btn btn-primary" onClick={close}>
            Done
          </button>
        </footer>
      </div>
      {editing ? (
        <RoleWeightsEditor
          onClose={() => {
            setEditing(false);
            fetchRoleCount();
          }}
        />
      ) : null}
    </div>
  );
}

/** The update check's row: its last message and Check now, or the way to a known update. */
function UpdateRow() {
  const f = useFrame();
  const [updates, u] = useUpdates(f.client);
  const announced = updateAnnounced(u);
  const status = u.checking ? "Checking…" : u.checkMessage ?? "";
  return (
    <div className="settings-row settings-update">
      <span className="settings-update-status" aria-live="polite">
        {status}
      </span>
      {announced ? (
        <button
          type="button"
          className="btn btn-small btn-primary"
          onClick={() => {
            f.setSettingsOpen(false);
            updates.openPanel();
          }}
        >
          {u.reply?.canInstall ? "Update…" : "Download…"}
        </button>
      ) : (
        <button type="button" className="btn btn-small" disabled={u.checking} onClick={() => void updates.checkNow()}>
          Check now
        </button>
      )}
    </div>
  );
}
