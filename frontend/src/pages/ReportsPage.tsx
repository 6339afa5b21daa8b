// Loaded separately the first time /reports is opened.

import { PagePlaceholder } from '../components/PagePlaceholder';

export default function ReportsPage() {
  return <PagePlaceholder title="Reportes" />;
}
