// The banner above the results that names the search on screen: a "Better
// than" search handed over from another screen, or a loaded saved search,
// each with its two links. Shown only while the applied filters are still the
// ones the search was made with.
import { errorMessage, type CommandClient } from "../../client";
import type { PlayerFilters, Sort } from "../../client/types";
import { betterSearchName, betterSentence, savedSentence, withoutScope, type Words } from "../../lib/context";
import { display } from "../../lib/display";
import { filtersEqual } from "../../lib/filters";
import { defaultsFor, effectiveSort, type SearchContext } from "../../lib/search";
import { useFrame } from "../frame/api";
import { setContext, setFilters, usePlayers } from "../players/store";
import { reloadSaved, selectSaved } from "./saved";

export interface SearchContextBannerProps {
  context: SearchContext | null;
  /** The applied filters; the banner hides once they leave the context's. */
  filters: PlayerFilters;
  sort: Sort;
  /** "Clear": back to the default filters. */
  onClear(): void;
  /** The context after a save or delete from the banner. */
  onContext(context: SearchContext | null): void;
}

function sentence(words: Words[]) {
  return words.map((w, i) => (w.bold ? <strong key={i}>{w.text}</strong> : <span key={i}>{w.text}</span>));
}

/** The banner for any screen that keeps a search context. */
export function SearchContextBanner(p: SearchContextBannerProps) {
  const api = useFrame();
  const { client } = api;
  const c = p.context;
  if (!c || !filtersEqual(c.filters, p.filters)) return null;
  const hideAbility = display.hideAbility;

  async function saveBetter(ctx: Extract<SearchContext, { kind: "better" }>) {
    const name = betterSearchName(ctx.record);
    const sort = effectiveSort(p.sort, p.filters, display.defaultSort);
    try {
      const id = await client.saveSearch(name, {
        filters: withoutScope(p.filters),
        sort: { field: sort.field, direction: sort.direction, attribute: sort.attribute ?? null, paOriginal: sort.paOriginal === true },
      });
      await reloadSaved(client, typeof id === "string" ? id : null);
      if (typeof id === "string") p.onContext({ kind: "saved", id, name, filters: ctx.filters });
      api.toast({ text: `Saved search “${name}”` });
    } catch (err) {
      api.setTopError(errorMessage(err, "The search could not be saved"));
    }
  }

  async function deleteSaved(ctx: Extract<SearchContext, { kind: "saved" }>, c2: CommandClient) {
    const ok = await api.dialogs.confirm({
      title: `Delete “${ctx.name}”?`,
      message: "The saved search is removed. The list keeps these filters until you change them.",
      confirmLabel: "Delete",
      danger: true,
    });
    if (!ok) return;
    try {
      await c2.deleteSavedSearch(ctx.id);
    } catch (err) {
      api.setTopError(errorMessage(err, "The saved search could not be deleted"));
      return;
    }
    selectSaved(null);
    await reloadSaved(c2);
    p.onContext(null);
    api.toast({ text: `Deleted saved search “${ctx.name}”` });
  }

  return (
    <div className={`search-banner search-banner-${c.kind}`} role="note">
      <p>{sentence(c.kind === "better" ? betterSentence(c.record, p.filters, hideAbility) : savedSentence(c.name, p.filters, hideAbility))}</p>
      <span className="banner-links">
        {c.kind === "better" ? (
          <button type="button" className="link" onClick={() => void saveBetter(c)}>
            Save search
          </button>
        ) : (
          <button type="button" className="link link-danger" onClick={() => void deleteSaved(c, client)}>
            Delete search
          </button>
        )}
        <button type="button" className="link" onClick={p.onClear}>
          Clear
        </button>
      </span>
    </div>
  );
}

/** The Players section's banner over its own workspace. */
export function PlayersSearchBanner() {
  const { context, filters, sort } = usePlayers();
  return (
    <SearchContextBanner
      context={context}
      filters={filters}
      sort={sort}
      onClear={() => setFilters(defaultsFor(display.defaultGender))}
      onContext={setContext}
    />
  );
}
