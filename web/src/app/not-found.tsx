import Link from 'next/link';

export default function NotFound() {
  return (
    <div className="card route-error">
      <h1>404</h1>
      <p className="muted">Diese Seite gibt es nicht. · This page could not be found.</p>
      <div className="vn-auth-row"><Link className="button primary" href="/dashboard/">Zur Übersicht</Link></div>
    </div>
  );
}
