// The small diamond that marks a new version.
export function UpdateMark({ size = 12 }: { size?: number }) {
  return (
    <svg className="update-mark" width={size} height={size} viewBox="0 0 12 12" aria-hidden="true">
      <polygon points="6,0.5 11.5,6 6,11.5 0.5,6" />
    </svg>
  );
}
