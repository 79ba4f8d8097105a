export default function Home() {
  return (
    <main>
      <h1>VELLANORDA</h1>
    </main>
  );
}
