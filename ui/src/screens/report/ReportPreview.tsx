import { memo, type CSSProperties, type ReactNode } from "react";

import { pictureAddress, type Block, type ReportDocument, type ReportImage } from "./reportLogic";
import "./ptSans.css";

const muted = "#5C7378";
const rule = "#8C9EA3";

const sheet: CSSProperties = {
  width: 640,
  margin: "0 auto",
  padding: "48px 40px 48px 72px",
  background: "#FFFFFF",
  boxShadow: "0 2px 10px rgba(12, 66, 90, 0.18)",
  fontFamily: "'PT Sans', 'Segoe UI', Arial, sans-serif",
  fontSize: 12,
  lineHeight: 1.375,
  color: "#1C292E",
  boxSizing: "border-box",
  flexShrink: 0,
};

// Line feeds in the certificate's texts are real line breaks.
const keepBreaks: CSSProperties = { whiteSpace: "pre-wrap", overflowWrap: "break-word" };

// In a table a word is broken only when it alone is wider than its column: breaking anywhere
// would let the table narrow its columns down to split ordinary words.
const cell: CSSProperties = {
  border: `1px solid ${rule}`,
  padding: "2px 4px",
  verticalAlign: "top",
  whiteSpace: "pre-wrap",
  overflowWrap: "break-word",
};

function Figure({
  image,
  caption,
  address,
  widthPct,
  captionSize,
}: {
  image: ReportImage;
  caption: string;
  address: string;
  widthPct: number;
  captionSize: number;
}) {
  return (
    <figure style={{ margin: 0, textAlign: "center" }}>
      {address ? (
        <img
          src={address}
          alt={caption}
          style={{ display: "block", margin: "0 auto", width: `${widthPct}%`, maxHeight: 420, objectFit: "contain" }}
          data-source={image.source}
        />
      ) : (
        <div
          style={{
            height: 160,
            width: `${widthPct}%`,
            margin: "0 auto",
            background: "#EEF1F2",
            color: muted,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          схема
        </div>
      )}
      <figcaption style={{ fontSize: captionSize, color: muted, marginTop: 4, ...keepBreaks }}>{caption}</figcaption>
    </figure>
  );
}

function BlockView({ block, address }: { block: Block; address: (image: ReportImage) => string }): ReactNode {
  switch (block.kind) {
    case "approval":
      return (
        <div style={{ marginLeft: "55%", marginBottom: 16 }} data-block="approval">
          {block.lines.map((line, i) => (
            <div key={i} style={keepBreaks}>
              {line}
            </div>
          ))}
        </div>
      );
    case "title":
      return (
        <div style={{ textAlign: "center", margin: "16px 0" }} data-block="title">
          <div style={{ fontSize: 15, fontWeight: 700, ...keepBreaks }}>{block.text}</div>
          {block.subtitle !== null && block.subtitle !== undefined ? (
            <div style={{ fontSize: 13, margin: "0 32px", ...keepBreaks }}>{block.subtitle}</div>
          ) : null}
        </div>
      );
    case "place_date":
      return (
        <div style={{ display: "flex", justifyContent: "space-between", gap: 16, marginBottom: 16 }} data-block="place_date">
          <span style={keepBreaks}>{block.place === "" ? "г. ____________" : block.place}</span>
          <span style={keepBreaks}>{block.date}</span>
        </div>
      );
    case "heading":
      return (
        <div style={{ fontWeight: 700, fontSize: 13, margin: "16px 0 4px", ...keepBreaks }} data-block="heading">
          {block.text}
        </div>
      );
    case "paragraph":
      return (
        <p style={{ margin: "0 0 6px", fontWeight: block.bold ? 700 : 400, textAlign: block.align, ...keepBreaks }} data-block="paragraph">
          {block.text}
        </p>
      );
    case "note":
      return (
        <p style={{ margin: "0 0 6px", fontSize: 10.5, color: muted, textAlign: "justify", ...keepBreaks }} data-block="note">
          {block.text}
        </p>
      );
    case "fields":
      return (
        <div style={{ marginBottom: 8 }} data-block="fields">
          {block.rows.map(([label, value], i) => (
            <div key={i} style={{ display: "flex", gap: 8 }}>
              <div style={{ width: "36%", flexShrink: 0, color: muted, ...keepBreaks }}>{label}</div>
              <div style={{ minWidth: 0, ...keepBreaks }}>{value}</div>
            </div>
          ))}
        </div>
      );
    case "table":
      return (
        <table style={{ width: "100%", borderCollapse: "collapse", fontSize: 10.5, marginBottom: 12 }} data-block="table">
          <thead>
            <tr>
              {block.headers.map((h, i) => (
                <th
                  key={i}
                  style={{ ...cell, background: "#E9F0F2", textAlign: "left", fontWeight: 700, width: `${(block.widths[i] ?? 0) * 100}%` }}
                >
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {block.rows.map((row, r) => (
              <tr key={r}>
                {row.map((c, i) => (
                  <td key={i} style={cell}>
                    {c}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      );
    case "picture":
      return (
        <div style={{ margin: "8px 0" }} data-block="picture">
          <Figure
            image={block.image}
            caption={block.caption}
            address={address(block.image)}
            widthPct={block.width_frac * 100}
            captionSize={10.5}
          />
        </div>
      );
    case "picture_pair": {
      const side = (p: [ReportImage, string] | null) =>
        p ? <Figure image={p[0]} caption={p[1]} address={address(p[0])} widthPct={100} captionSize={10} /> : null;
      return (
        <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 8, margin: "8px 0" }} data-block="picture_pair">
          <div style={{ minWidth: 0 }}>{side(block.left)}</div>
          <div style={{ minWidth: 0 }}>{side(block.right)}</div>
        </div>
      );
    }
    case "signatures":
      return (
        <div style={{ marginTop: 24, display: "flex", flexDirection: "column", gap: 20 }} data-block="signatures">
          {block.rows.map(([role, name], i) => (
            <div key={i} style={{ display: "flex", alignItems: "flex-end", gap: 12 }}>
              <div style={{ width: "45%", flexShrink: 0, ...keepBreaks }}>{role}</div>
              <div style={{ width: "25%", flexShrink: 0, position: "relative", top: 12, borderBottom: `1px solid ${rule}` }}>
                <div style={{ fontSize: 9, color: muted, textAlign: "center" }}>подпись</div>
              </div>
              <div style={{ minWidth: 0, ...keepBreaks }}>{name === "" ? "____________________" : name}</div>
            </div>
          ))}
        </div>
      );
    case "page_break":
      return <hr style={{ border: 0, borderTop: "1px dashed var(--color-ink-line)", margin: "24px 0" }} data-block="page_break" />;
    default:
      return null;
  }
}

// The certificate as one sheet, drawn from the document the core built.
export const ReportPreview = memo(function ReportPreview({
  document,
  mapSnapshot,
  photoAddress,
}: {
  document: ReportDocument;
  mapSnapshot: string | null;
  photoAddress: (fileName: string) => string;
}) {
  const address = (image: ReportImage) => pictureAddress(image.source, mapSnapshot, photoAddress);
  return (
    <article style={sheet} aria-label={document.title} data-testid="report-sheet">
      {document.blocks.map((b, i) => (
        <BlockView key={i} block={b} address={address} />
      ))}
    </article>
  );
});
