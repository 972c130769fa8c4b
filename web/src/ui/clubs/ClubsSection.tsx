// Clubs: the list of the save's clubs on the left, paged by 100 with Show
// more, and the selected club's page on the right. The list answers the
// frame's focus request (My club) and reports the club it shows.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { errorMessage } from "../../client";
import type { Gender } from "../../client/types";
import {
  choiceKey, clubQuery, countText, DEFAULT_CLUB_ORDER, joinParts, readClubRows, sortByHeading, switchFinances,
  type ClubListChoice, type ClubOrder, type ClubRow, type ClubSort,
} from "../../lib/clubs";
import { display } from "../../lib/display";
import { money, WAGE_PERIODS } from "../../lib/money";
import { halfStars } from "../../lib/stars";
import { useFrame } from "../frame/api";
import { ListLoader } from "../players/ListLoader";
import { Stars } from "../shared/values";
import { ClubPage } from "./ClubPage";
import "./clubs.css";

const HEADINGS: { key: ClubSort; label: () => string; title?: string }[] = [
  { key: "strength", label: () => "Strength", title: "Average ability of the 11 best players, in stars while CA and PA are hidden" },
  { key: "players", label: () => "Players" },
  { key: "age", label: () => "Age", title: "Average age" },
  { key: "wages", label: () => `Wages/${WAGE_PERIODS[display.wagePeriod].suffix}`, title: "Sum of the registered players' wages" },
  { key: "balance", label: () => "Balance", title: "FM's latest monthly balance. Only clubs in the league nations the save runs in detail." },
  { key: "transferBudget", label: () => "Budget", title: "Transfer budget left, from FM's latest monthly row" },
];

export function ClubsSection() {
  const api = useFrame();
  const [gender, setGender] = useState<Gender>(display.defaultGender);
  const [order, setOrder] = useState<ClubOrder>(DEFAULT_CLUB_ORDER);
  const [financesOnly, setFinancesOnly] = useState(false);
  const [rows, setRows] = useState<ClubRow[]>([]);
  const [total, setTotal] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [selected, setSelected] = useState<string | null>(api.myClub?.uid ?? null);

  const choice: ClubListChoice = { text: api.clubsSearch, gender, ...order, financesOnly };
  const key = choiceKey(choice);
  const choiceRef = useRef(choice);
  choiceRef.current = choice;
  // Each first page starts a new generation; a page of an older one is dropped.
  const generation = useRef(0);
  const moreInFlight = useRef(false);
  const loaded = useRef(0);
  loaded.current = rows.length;

  const load = (offset: number) => {
    const gen = offset === 0 ? ++generation.current : generation.current;
    if (offset === 0) {
      moreInFlight.current = false;
      setLoading(true);
    } else {
      if (moreInFlight.current) return;
      moreInFlight.current = true;
    }
    api.client.listClubs(clubQuery(choiceRef.current, offset)).then(
      (page) => {
        if (gen !== generation.current) return;
        const got = readClubRows(page?.rows);
        setRows((old) => (offset === 0 ? got : [...old, ...got]));
        setTotal(typeof page?.total === "number" ? page.total : 0);
        setError(null);
        if (offset === 0 && got.length > 0) setSelected((s) => s ?? got[0]!.uid);
      },
      (err: unknown) => {
        if (gen !== generation.current) return;
        setError(errorMessage(err, "Clubs could not be listed"));
      },
    ).finally(() => {
      if (gen !== generation.current) return;
      if (offset === 0) setLoading(false);
      else moreInFlight.current = false;
    });
  };

  // A layout effect runs before the club page's own request, so the host,
  // which answers one snapshot command at a time, lists the clubs first.
  useLayoutEffect(() => {
    load(0);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, api.client]);

  const seenFocus = useRef(api.clubFocus?.counter ?? 0);
  useEffect(() => {
    const f = api.clubFocus;
    if (!f || f.counter === seenFocus.current) return;
    seenFocus.current = f.counter;
    setSelected(f.value);
  }, [api.clubFocus]);

  const { setShownClub } = api;
  useEffect(() => setShownClub(selected), [selected, setShownClub]);
  useEffect(() => () => setShownClub(null), [setShownClub]);

  const heading = (k: ClubSort) => setOrder((o) => sortByHeading(o, k));
  const finances = (on: boolean) => {
    setFinancesOnly(on);
    setOrder((o) => switchFinances(o, on));
  };
  const arrow = (k: ClubSort) => (order.sort === k ? (order.ascending ? " ▲" : " ▼") : "");
  const hidden = display.hideAbility;

  return (
    <div className="clubs">
      <div className="clubs-list">
        <div className="clubs-controls">
          <div className="clubs-radios" role="radiogroup" aria-label="Category">
            {(["Male", "Female"] as const).map((g) => (
              <button key={g} type="button" role="radio" className="btn btn-small" aria-checked={gender === g} onClick={() => setGender(g)}>
                {g === "Male" ? "Men's" : "Women's"}
              </button>
            ))}
          </div>
          <label className="clubs-check" title="FM keeps monthly finances only for clubs in the league nations the save runs in detail">
            <input type="checkbox" checked={financesOnly} onChange={(e) => finances(e.currentTarget.checked)} /> With finances only
          </label>
        </div>
        <div className="clubs-count" aria-live="polite">
          {countText(total, financesOnly, loading)}
        </div>
        {error ? (
          <p className="clubs-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="clubs-table-box">
          <table className="clubs-table" aria-label="Clubs">
            <thead>
              <tr>
                <th className={order.sort === "name" ? "active" : undefined} aria-sort={ariaSort(order, "name")}>
                  <button type="button" className="clubs-head" onClick={() => heading("name")}>
                    Club
                  </button>
                </th>
                {HEADINGS.map((h) => (
                  <th key={h.key} className={order.sort === h.key ? "active num" : "num"} aria-sort={ariaSort(order, h.key)}>
                    <button type="button" className="clubs-head" title={h.title} onClick={() => heading(h.key)}>
                      {h.label()}
                      {arrow(h.key)}
                    </button>
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {loading ? (
                <tr>
                  <td colSpan={7}>
                    <ListLoader label="Searching clubs…" />
                  </td>
                </tr>
              ) : (
                rows.map((r) => <Row key={r.uid} row={r} selected={r.uid === selected} hidden={hidden} onSelect={() => setSelected(r.uid)} />)
              )}
            </tbody>
          </table>
          {!loading && rows.length < total ? (
            <button type="button" className="btn btn-small clubs-more" onClick={() => load(loaded.current)}>
              Show more
            </button>
          ) : null}
        </div>
      </div>
      <div className="clubs-pane">
        {selected ? (
          <ClubPage uid={selected} gender={gender} />
        ) : (
          <p className="clubs-empty">Pick a club.</p>
        )}
      </div>
    </div>
  );
}

function ariaSort(order: ClubOrder, key: ClubSort): "ascending" | "descending" | undefined {
  if (order.sort !== key) return undefined;
  return order.ascending ? "ascending" : "descending";
}

function Row({ row, selected, hidden, onSelect }: { row: ClubRow; selected: boolean; hidden: boolean; onSelect(): void }) {
  const factor = WAGE_PERIODS[display.wagePeriod].factor;
  const meta = joinParts(row.league, row.nation);
  return (
    <tr className={selected ? "selected" : undefined} aria-selected={selected} onClick={onSelect} data-uid={row.uid}>
      <td>
        <button type="button" className="clubs-name" aria-pressed={selected} onClick={onSelect}>
          {row.name || "Unknown club"}
        </button>
        {meta ? <small className="clubs-meta">{meta}</small> : null}
      </td>
      <td className="num">
        {hidden ? <Stars halfStars={halfStars(row.strength)} label="Strength" /> : row.strength === null ? "—" : Math.round(row.strength)}
      </td>
      <td className="num">{row.players ?? "—"}</td>
      <td className="num">{row.averageAge === null ? "—" : row.averageAge.toFixed(1)}</td>
      <td className="num">{row.wageBill === null ? "—" : money(Math.round(row.wageBill * factor))}</td>
      <td className={row.balance !== null && row.balance < 0 ? "num negative" : "num"}>{money(row.balance)}</td>
      <td className="num">{money(row.transferBudget)}</td>
    </tr>
  );
}
