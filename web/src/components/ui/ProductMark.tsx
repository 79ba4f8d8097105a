/** The product mark: a framed square with two strokes rising to the right. */
export function ProductMark({ size = 22, className }: { size?: number; className?: string }) {
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 24 24" fill="none" aria-hidden focusable="false">
      <rect className="mark-frame" x="2.5" y="2.5" width="19" height="19" rx="5.5" stroke="currentColor" strokeWidth="1.6" />
      <path className="mark-path-1" d="M6.5 15.5 L10 12 L12.5 14.2 L17.5 8.5" stroke="var(--accent)" strokeWidth="1.9" strokeLinecap="round" strokeLinejoin="round" pathLength={1} />
      <path className="mark-path-2" d="M6.5 18 H17.5" stroke="currentColor" strokeOpacity="0.45" strokeWidth="1.6" strokeLinecap="round" pathLength={1} />
    </svg>
  );
}
