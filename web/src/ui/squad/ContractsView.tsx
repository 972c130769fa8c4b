// Contracts: advice for the deals that end soon (or for everyone), the rule
// behind each, and what letting players go, the deals at risk and the
// renewals due add up to.
import { display } from "../../lib/display";
import { gameDate } from "../../lib/dates";
import { money, wage, WAGE_PERIODS } from "../../lib/money";
import {
  ADVICE_LABELS,
  contractSets,
  contractTables,
  nameList,
  sumOf,
  whyText,
  type ContractPlayer,
  type ContractsView as ContractsReply,
} from "../../lib/squad/contracts";
import { CaValue, PaValue } from "../shared/values";
import { Hint, PlayerName, RadioButtons } from "./controls";

type Scope = "soon" | "everyone";

export function ContractsView({ reply, everyone, onEveryone }: { reply: ContractsReply; everyone: boolean; onEveryone(on: boolean): void }) {
  const hidden = display.hideAbility;
  const sets = contractSets(reply);
  const { first, rest } = contractTables(reply.players, hidden);
  const atRisk = sumOf(sets.atRisk, "value");
  return (
    <div className="squad-contracts">
      <Hint>
        Advice, not orders: each line shows the rule behind it, and nothing changes in your save. Players 21 and under are
        judged on {hidden ? "how they should develop" : "their likely CA at 24"}, so a young player with room to grow is never
        told to leave.
      </Hint>
      <RadioButtons<Scope>
        label="Contracts"
        options={[
          { id: "soon", label: "Ending within 18 months" },
          { id: "everyone", label: "Everyone" },
        ]}
        value={everyone ? "everyone" : "soon"}
        onChange={(v) => onEveryone(v === "everyone")}
      />
      <div className="squad-counts">
        <Total
          value={wage(sumOf(sets.letGo, "wage"))}
          title="Wages freed if you let them go"
          hint={sets.letGo.length ? nameList(sets.letGo) : "No one to let go"}
        />
        <Total
          value={money(atRisk)}
          warn={atRisk > 0}
          title="Value at risk"
          hint={
            sets.atRisk.length
              ? `${nameList(sets.atRisk)}: worth keeping, with deals ending ${reply.seasonEnd ? gameDate(reply.seasonEnd) : "this season"}`
              : "No one worth keeping is out of contract this season"
          }
        />
        <Total value={String(sets.renewals.length)} title="Renewals advised" hint={sets.renewals.length ? nameList(sets.renewals) : "None due"} />
      </div>
      {reply.players.length === 0 ? <p className="squad-empty">No contracts end in the next 18 months.</p> : null}
      {first.length ? <ContractTable title="First team" players={first} hidden={hidden} /> : null}
      {rest.length ? <ContractTable title="Reserves and youth" players={rest} hidden={hidden} /> : null}
    </div>
  );
}

function Total({ value, title, hint, warn }: { value: string; title: string; hint: string; warn?: boolean }) {
  return (
    <div className="squad-card squad-count">
      <span className={warn ? "squad-count-n warn" : "squad-count-n"}>{value}</span>
      <span className="squad-count-title">{title}</span>
      <span className="squad-hint">{hint}</span>
    </div>
  );
}

function ContractTable({ title, players, hidden }: { title: string; players: ContractPlayer[]; hidden: boolean }) {
  const factor = WAGE_PERIODS[display.wagePeriod].factor;
  return (
    <section className="squad-card">
      <h2>{title}</h2>
      <table className="squad-table contracts-table">
        <thead>
          <tr>
            <th>Player</th>
            <th
              title={
                hidden
                  ? "Ability and what he can still reach, in stars"
                  : "PA shows what he can still reach; an asterisk marks one below FM's original potential"
              }
            >
              {hidden ? "Stars" : "CA / PA"}
            </th>
            <th>Ends</th>
            <th>Wage</th>
            <th title="This season's minutes against the most-used player's">Minutes</th>
            <th>Advice</th>
            <th>Why</th>
          </tr>
        </thead>
        <tbody>
          {players.map((p) => (
            <tr key={p.uid}>
              <td>
                <PlayerName uid={p.uid} bold>
                  {p.name || "Unnamed"}
                </PlayerName>
                {p.age !== null ? `, ${p.age}` : ""}
                {p.group ? <span className="value-muted"> · {p.group}</span> : null}
              </td>
              <td className="contracts-ability">
                <CaValue ca={p.ca} />{" "}
                <PaValue
                  pa={p.pa}
                  reachablePa={p.reachablePa !== null && p.pa !== null && p.reachablePa < p.pa ? p.reachablePa : null}
                  growthStopped={p.growthStopped}
                  showReachable
                />
              </td>
              <td>{p.contractEnd ? gameDate(p.contractEnd) : "—"}</td>
              <td>{p.wage === null ? "—" : money(Math.round(p.wage * factor))}</td>
              <td>{Math.round(p.minutesShare * 100)}%</td>
              <td>
                <span className={`chip advice-${p.advice}`}>{ADVICE_LABELS[p.advice]}</span>
              </td>
              <td className="contracts-why">{whyText(p)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
