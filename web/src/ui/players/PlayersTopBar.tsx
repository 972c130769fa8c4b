// The top bar's middle in the Players section: Recruiting for, then the players
// search box whose reported text becomes the text filter.
import { withText } from "../../lib/search";
import { SearchBox } from "../frame/SearchBox";
import { RecruitingFor } from "./RecruitingFor";
import { updateFilters, usePlayers } from "./store";
import { useSearchRules } from "./rules";

export function PlayersTopBar() {
  const { filters } = usePlayers();
  useSearchRules();
  return (
    <>
      <RecruitingFor />
      <SearchBox
        label="Search players by name or club"
        placeholder="Search players or clubs, accents optional"
        value={filters.text ?? null}
        onSearch={(text) => updateFilters((f) => withText(f, text))}
      />
    </>
  );
}
