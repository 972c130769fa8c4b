// "Share as image": a picture of the player drawn on a canvas at the shape's
// full size, with the parts the user chooses, handed to the host as PNG bytes
// to copy or to save. Sits over the card and takes Escape before it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { CommandClient } from "../../client/commands";
import { errorMessage } from "../../client/failure";
import type { PlayerRoles, RoleWeights } from "../../client/types";
import { display } from "../../lib/display";
import { textAt, type Detail } from "../../lib/playerCard";
import {
  DEFAULT_SHARE_OPTIONS, SHARE_SIZES, shareFileName, shareLayout, shareRole, type ShareLayout, type ShareOptions,
  type ShareShape,
} from "../../lib/share";
import { siteHost } from "../../lib/site";
import { ListLoader } from "../players/ListLoader";
import { useOverlayLayer } from "../shared/overlays";

const NOT_MADE = "The image couldn't be made";

const OPTION_LABELS: [keyof ShareOptions, string][] = [
  ["ability", "CA and PA"],
  ["attributes", "Attributes"],
  ["stats", "This season's stats"],
  ["contract", "Wage and contract"],
];

function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  const radius = Math.min(r, w / 2, h / 2);
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
  ctx.fill();
}

function paint(ctx: CanvasRenderingContext2D, layout: ShareLayout) {
  ctx.clearRect(0, 0, layout.width, layout.height);
  ctx.textBaseline = "alphabetic";
  for (const p of layout.paints) {
    ctx.fillStyle = p.fill;
    if (p.kind === "rect") {
      if (p.radius) roundRect(ctx, p.x, p.y, p.w, p.h, p.radius);
      else ctx.fillRect(p.x, p.y, p.w, p.h);
    } else if (p.kind === "polygon") {
      ctx.beginPath();
      p.points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
      ctx.closePath();
      ctx.fill();
    } else {
      ctx.font = p.font;
      ctx.textAlign = p.align;
      if (p.maxWidth !== undefined) ctx.fillText(p.text, p.x, p.y, Math.max(1, p.maxWidth));
      else ctx.fillText(p.text, p.x, p.y);
    }
  }
}

/** The canvas as PNG bytes; rejects with the dialog's text when the canvas yields nothing. */
function encodePng(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    try {
      canvas.toBlob((blob) => {
        if (!blob || blob.size === 0) return reject(NOT_MADE);
        blob.arrayBuffer().then((b) => resolve(new Uint8Array(b)), () => reject(NOT_MADE));
      }, "image/png");
    } catch {
      reject(NOT_MADE);
    }
  });
}

export function ShareImage(p: { client: CommandClient; uid: string; onClose(): void }) {
  useOverlayLayer();
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const live = useRef(true);
  const [detail, setDetail] = useState<Detail | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [roles, setRoles] = useState<PlayerRoles | null>(null);
  const [catalogue, setCatalogue] = useState<RoleWeights[] | null>(null);
  const [shape, setShape] = useState<ShareShape>("square");
  const [options, setOptions] = useState<ShareOptions>({ ...DEFAULT_SHARE_OPTIONS });
  const [status, setStatus] = useState("");
  const [busy, setBusy] = useState(false);

  // The focus moves into the dialog and back to the Share button when it closes.
  useEffect(() => {
    live.current = true;
    const before = document.activeElement as HTMLElement | null;
    box.current?.focus();
    return () => {
      live.current = false;
      if (before && before.isConnected && before !== document.body) before.focus();
    };
  }, []);

  useEffect(() => {
    let current = true;
    p.client.getPlayer(p.uid).then(
      (d) => current && (d && typeof d === "object" ? setDetail(d as Detail) : setFailed("That player could not be loaded")),
      (err) => current && setFailed(errorMessage(err, "That player could not be loaded")),
    );
    p.client.playerRoles(p.uid).then(
      (r) => current && setRoles(r && typeof r === "object" ? r : null),
      () => undefined,
    );
    p.client.roleCatalogue().then(
      (list) => current && setCatalogue(Array.isArray(list) ? list : null),
      () => undefined,
    );
    return () => void (current = false);
  }, [p.client, p.uid]);

  const hideAbility = display.hideAbility;
  const hideHidden = display.hideHidden;
  // Text is measured on a canvas of its own, so the layout is known before the preview is drawn.
  const measurer = useMemo(() => document.createElement("canvas").getContext("2d"), []);
  const layout = useMemo(() => {
    const ctx = measurer;
    if (!detail || !ctx) return null;
    const measure = (text: string, f: string) => {
      ctx.font = f;
      return ctx.measureText(text).width;
    };
    const input = { detail, role: shareRole(roles, catalogue), siteHost: siteHost(), hideAbility, hideHidden };
    return shareLayout(input, options, shape, measure);
  }, [measurer, detail, roles, catalogue, options, shape, hideAbility, hideHidden]);

  useLayoutEffect(() => {
    const ctx = canvas.current?.getContext("2d");
    if (layout && ctx) paint(ctx, layout);
  }, [layout]);

  async function hand(kind: "copy" | "save") {
    const c = canvas.current;
    if (!c || !layout || busy) return;
    setBusy(true);
    setStatus("");
    try {
      const png = await encodePng(c);
      if (kind === "copy") {
        await p.client.copyImage(png);
        if (live.current) setStatus("Copied. Paste it into a post.");
      } else {
        const saved = await p.client.saveImage(shareFileName(detail), png);
        if (live.current) setStatus(saved === true ? "Saved." : "");
      }
    } catch (err) {
      if (live.current) setStatus(errorMessage(err, kind === "copy" ? "The image couldn't be copied" : "The image couldn't be saved"));
    } finally {
      if (live.current) setBusy(false);
    }
  }

  const key = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    p.onClose();
  };
  const name = detail ? textAt(detail, "name") : null;
  const size = SHARE_SIZES[shape];

  return (
    <div className="overlay share-overlay" onMouseDown={(e) => e.target === e.currentTarget && p.onClose()} onKeyDown={key}>
      <div className="dialog share-dialog" role="dialog" aria-modal="true" aria-labelledby="share-title" tabIndex={-1} ref={box}>
        <div className="similar-head">
          <h2 id="share-title">Share as image</h2>
          <button type="button" className="icon-button" aria-label="Close" onClick={p.onClose}>
            ×
          </button>
        </div>
        <div className="share-preview">
          {failed ? (
            <p className="card-error" role="alert">
              {failed}
            </p>
          ) : !detail ? (
            <ListLoader label="Loading player…" />
          ) : null}
          <canvas
            ref={canvas}
            width={size.width}
            height={size.height}
            role="img"
            aria-label={`Image of ${name ?? "the player"}'s card`}
            hidden={!detail}
          />
        </div>
        <div className="share-controls">
          <fieldset>
            <legend>Show</legend>
            {OPTION_LABELS.map(([option, label]) => (
              <label key={option} className="check">
                <input
                  type="checkbox"
                  checked={options[option]}
                  onChange={(e) => setOptions((o) => ({ ...o, [option]: e.target.checked }))}
                />{" "}
                {option === "ability" && hideAbility ? "Ability and potential" : label}
              </label>
            ))}
          </fieldset>
          <fieldset>
            <legend>Shape</legend>
            {(["square", "wide"] as ShareShape[]).map((s) => (
              <label key={s} className="check">
                <input type="radio" name="share-shape" checked={shape === s} onChange={() => setShape(s)} /> {s === "square" ? "Square" : "Wide"}
              </label>
            ))}
          </fieldset>
        </div>
        <p className="card-note">
          {"Square suits social posts and phones, wide suits forums and Reddit. "}
          {hideAbility
            ? "Ability and potential show as stars, as everywhere else while CA and PA are hidden."
            : "Uncheck CA and PA if you'd rather not give away the hidden numbers."}
        </p>
        {/* Busy buttons stay enabled (and focused) so that Escape still reaches the dialog. */}
        <div className="dialog-footer share-footer">
          <p className="share-status" role="status" aria-live="polite">
            {status}
          </p>
          <button type="button" className="btn" disabled={!layout} aria-disabled={busy} onClick={() => void hand("copy")}>
            Copy image
          </button>
          <button type="button" className="btn btn-primary" disabled={!layout} aria-disabled={busy} onClick={() => void hand("save")}>
            Save PNG…
          </button>
        </div>
      </div>
    </div>
  );
}
